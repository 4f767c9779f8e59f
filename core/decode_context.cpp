/*
 * Carries decoder output into a tree and owns the scratch memory of a decode. The two insertion
 * helpers take the context's current node as the parent and hand the item to its sink, or return
 * the silent handle when there is none. The text sink stores items flat in insertion order and
 * links them by handle, so a lookup is an index step and rendering is a recursive walk over child
 * handles. Scratch blocks sit in one list behind a mutex until they are freed together.
 */
#include "core/decode_context.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// ---- text sink ----------------------------------------------------------------

DecodeItem DecodeTextSink::AddItem(DecodeItem parent, const std::string& text, bool isNode) {
  Item item;
  item.text = text;
  item.isNode = isNode;
  const Item* up = Get(parent);
  item.parent = up ? parent : kDecodeTopLevel;
  item.depth = up ? up->depth + 1 : 0;
  // push_back may move the vector, so up is dereferenced before it and afterwards tells only
  // whether there was a parent. The size after it is the new handle: the first item gets 1.
  m_items.push_back(std::move(item));
  const DecodeItem handle = static_cast<DecodeItem>(m_items.size());
  if (up)
    m_items[static_cast<std::size_t>(parent - 1)].children.push_back(handle);
  else
    m_roots.push_back(handle);
  return handle;
}

const DecodeTextSink::Item* DecodeTextSink::Get(DecodeItem item) const {
  if (item <= 0 || static_cast<std::size_t>(item) > m_items.size()) return nullptr;
  return &m_items[static_cast<std::size_t>(item - 1)];
}

const std::vector<DecodeItem>& DecodeTextSink::Children(DecodeItem item) const {
  const Item* it = Get(item);
  // An unknown handle gives the top-level list as well, not an empty one. The reference can go
  // stale when items are added or cleared.
  return it ? it->children : m_roots;
}

DecodeItem DecodeTextSink::FindChild(DecodeItem parent, const std::string& text) const {
  for (DecodeItem child : Children(parent))
    if (Get(child)->text == text) return child;
  return 0;
}

std::vector<std::string> DecodeTextSink::ChildTexts(DecodeItem item) const {
  std::vector<std::string> out;
  for (DecodeItem child : Children(item)) out.push_back(Get(child)->text);
  return out;
}

void DecodeTextSink::Write(std::string& out, DecodeItem item, int depth) const {
  const Item* it = Get(item);
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += it->isNode ? "+ " : "- ";
  out += it->text;
  out += '\n';
  for (DecodeItem child : it->children) Write(out, child, depth + 1);
}

std::string DecodeTextSink::Text(DecodeItem under) const {
  std::string out;
  // Depth starts at 0 again, so a sub-tree is not indented by its place in the whole tree.
  for (DecodeItem child : Children(under)) Write(out, child, 0);
  return out;
}

std::vector<std::string> DecodeTextSink::AllTexts() const {
  std::vector<std::string> out;
  out.reserve(m_items.size());
  for (const Item& item : m_items) out.push_back(item.text);
  return out;
}

void DecodeTextSink::Clear() {
  m_items.clear();
  m_roots.clear();
}

// ---- tracked allocation --------------------------------------------------------

uint8_t* TrackedAllocations::TrackedAlloc(int64_t size) {
  if (size <= 0) return nullptr;
  // The trailing () zeroes the block, and nothrow turns a failed allocation into null.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<std::size_t>(size)]());
  if (!block) return nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_count;
  // True at allocation 5001, the first past the limit; the flag allows one notice until the next
  // FreeTrackedAllocs.
  if (m_count == kTrackedAllocNotice + 1 && !m_noticeWritten) {
    m_noticeWritten = true;
    std::fputs("mem Alloc records overflow\n", stderr);
  }
  // Taken before the move, which empties block but leaves the bytes where they are.
  uint8_t* p = block.get();
  m_blocks.push_back(std::move(block));
  m_bytes += static_cast<std::size_t>(size);
  return p;
}

Scratch TrackedAllocations::AllocScratch(int64_t size) {
  uint8_t* p = TrackedAlloc(size);
  return p ? Scratch(p, static_cast<std::size_t>(size)) : Scratch();
}

void TrackedAllocations::FreeTrackedAllocs() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_blocks.clear();
  m_bytes = 0;
  m_count = 0;
  m_noticeWritten = false;
}

std::size_t TrackedAllocations::Count() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_count;
}

std::size_t TrackedAllocations::Held() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_blocks.size();
}

std::size_t TrackedAllocations::HeldBytes() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bytes;
}

bool TrackedAllocations::NoticeWritten() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_noticeWritten;
}

// ---- context -------------------------------------------------------------------

void DecodeContext::Fail(const std::string& text) {
  errorText = text.size() > kErrorTextLength ? text.substr(0, kErrorTextLength) : text;
  ok = false;
}

DecodeItem DecodeValueLine(DecodeContext& ctx, const char* /*kind*/, const std::string& text) {
  if (!ctx.sink) return kDecodeSilentItem;
  return ctx.sink->AddItem(ctx.current, text, false);
}

DecodeItem InsertTreeNode(DecodeContext& ctx, const std::string& name, bool withSize) {
  if (!ctx.sink) return kDecodeSilentItem;
  ctx.sink->Repaint();
  if (withSize)
    return ctx.sink->AddItem(ctx.current,
                             FormatLine("%s (%u)", name.c_str(), static_cast<unsigned>(ctx.size)), true);
  return ctx.sink->AddItem(ctx.current, name, true);
}

std::string FormatLine(const char* format, ...) {
  char buf[kLineLength];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would need: 2000 means that 1023 characters were
  // kept. A negative value is a formatting failure and gives an empty string.
  if (n < 0) return {};
  return std::string(buf,
                     static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}
