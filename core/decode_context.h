#pragma once
// The structure decoder shows every element of a tachograph download file,
// field by field, as a tree. This header holds what every reader and decoder
// shares: the output interface (a tree sink), the decoding context, the
// scratch records that readers fill, and the tracked scratch memory of one
// decode.
//
// How decoders are written
// ------------------------
// Every reader and decoder takes a `DecodeContext&` and reads from its read
// position, which it advances by the bytes it consumed. A reader that lacks
// bytes sets the context's error text, clears its ok flag, moves the read
// position to the size (so that every later read of the same context fails
// the same way) and shows nothing. Nothing is ever read outside
// [data, data + size), and the read position never passes the size.
//
// Output goes through the context: `InsertTreeNode` adds a node (an item with
// an expand button) and `DecodeValueLine` a value line, both as the last child
// of the context's current node. A decoder that adds children makes the new
// node current (`CurrentNodeScope` restores the previous one) so that the
// fields' lines land under it. A context without a sink is silent: nothing is
// shown and every insertion returns kDecodeSilentItem, which callers may store
// as their current node (it stands for the top level, as kDecodeTopLevel does).
//
// Decoders take a `Scratch` (a bounded window on the caller's scratch record)
// and write what they read into it: integers as numbers of their width in the
// machine's byte order, strings and BCD as their raw bytes, times as 32-bit
// numbers; each field at its offset in the type. A scratch never receives more
// bytes than it holds, whatever a file says.
//
// A walker (the decode driver) makes a fresh context for every element or
// block, with the sink, the decode's `TrackedAllocations` and the record size
// of the last record-array header read (`lastRecordSize`, which first-
// generation lists use to realign); it copies `lastRecordSize` back after each
// block when later blocks should see it. Nothing here is shared between
// decodes: the vehicle-unit file model keeps its own record size per parse
// (CVU_File::GetLastRecordSize), and a decode's record size is its own.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- output ------------------------------------------------------------------

// Handle of an item in the output tree. Sinks hand out positive handles.
using DecodeItem = int64_t;
constexpr DecodeItem kDecodeTopLevel = 0;     // parent of the top-level items
constexpr DecodeItem kDecodeSilentItem = -1;  // what a silent insertion returns; also the top level

// Receives the items of a decode, in order. Called from the decode thread
// only; an implementation that shows them in a window hands them to the
// window's thread (BatchingDecodeSink, driven by StructureDecodeDriver).
class DecodeTreeSink {
 public:
  virtual ~DecodeTreeSink() = default;
  // Adds an item with the text (UTF-8) as the last child of parent (the top
  // level for kDecodeTopLevel or kDecodeSilentItem). A node has children
  // (expand button), a line has none. Returns the new item's handle (> 0).
  virtual DecodeItem AddItem(DecodeItem parent, const std::string& text, bool isNode) = 0;
  // Asked before each node is inserted, so a window may repaint.
  virtual void Repaint() {}
};

// Keeps the tree in memory and writes it as indented text, one item a line:
// two blanks a level, "+ " before a node and "- " before a line. Tests read it.
class DecodeTextSink : public DecodeTreeSink {
 public:
  struct Item {
    DecodeItem parent = kDecodeTopLevel;
    std::string text;
    bool isNode = false;
    int depth = 0;
    std::vector<DecodeItem> children;
  };

  DecodeItem AddItem(DecodeItem parent, const std::string& text, bool isNode) override;

  std::size_t Count() const { return m_items.size(); }
  // The item of a handle; null for an unknown handle.
  const Item* Get(DecodeItem item) const;
  // Handles of the top-level items, or of the children of an item.
  const std::vector<DecodeItem>& Children(DecodeItem item = kDecodeTopLevel) const;
  // The first child of parent whose text equals text, or 0.
  DecodeItem FindChild(DecodeItem parent, const std::string& text) const;
  // Texts of the children of an item, in order.
  std::vector<std::string> ChildTexts(DecodeItem item = kDecodeTopLevel) const;
  // The whole tree (or the sub-tree under an item, without it) as text.
  std::string Text(DecodeItem under = kDecodeTopLevel) const;
  // The texts of every item, in insertion order.
  std::vector<std::string> AllTexts() const;
  void Clear();

 private:
  void Write(std::string& out, DecodeItem item, int depth) const;
  std::vector<Item> m_items;  // handle h is m_items[h - 1]
  std::vector<DecodeItem> m_roots;
};

// ---- scratch records -----------------------------------------------------------

// A window of a scratch record. Writes beyond its end are dropped; a default
// scratch holds nothing and ignores every write.
class Scratch {
 public:
  Scratch() = default;
  Scratch(void* data, std::size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) {}
  template <typename T>
  static Scratch Of(T& record) {
    return Scratch(&record, sizeof(T));
  }

  uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }
  // The part from offset on (empty when offset is past the end).
  Scratch At(std::size_t offset) const {
    if (offset >= m_size) return {};
    return Scratch(m_data + offset, m_size - offset);
  }
  // Copies as much of the n bytes as fits.
  void Put(const uint8_t* bytes, std::size_t n) const {
    if (n > m_size) n = m_size;
    if (n > 0) std::memcpy(m_data, bytes, n);
  }
  // The low width bytes of v in the machine's byte order.
  void PutNumber(uint32_t v, std::size_t width) const {
    if (width > 4) width = 4;
    if (width == 1) {
      const uint8_t b = static_cast<uint8_t>(v);
      Put(&b, 1);
    } else if (width == 2) {
      const uint16_t h = static_cast<uint16_t>(v);
      Put(reinterpret_cast<const uint8_t*>(&h), 2);
    } else {
      static_assert(std::endian::native == std::endian::little, "scratch numbers keep the low bytes first");
      Put(reinterpret_cast<const uint8_t*>(&v), width);
    }
  }

 private:
  uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

// ---- tracked allocation ----------------------------------------------------------

// Scratch memory of one decode: every block handed out is kept until
// FreeTrackedAllocs or the destructor, so nothing outlives the decode. The
// first allocation past kTrackedAllocNotice writes one debug line (a decode
// that needs that many is unusual), but that block is kept and freed as well.
class TrackedAllocations {
 public:
  static constexpr std::size_t kTrackedAllocNotice = 5000;

  TrackedAllocations() = default;
  TrackedAllocations(const TrackedAllocations&) = delete;
  TrackedAllocations& operator=(const TrackedAllocations&) = delete;

  // A zeroed block of size bytes, or null for a size of 0 or less (or when
  // the memory cannot be had).
  uint8_t* TrackedAlloc(int64_t size);
  // The same block as a scratch record; empty for a size of 0 or less.
  Scratch AllocScratch(int64_t size);
  // Frees every block; the count starts again at 0.
  void FreeTrackedAllocs();

  // Allocations made since the last FreeTrackedAllocs.
  std::size_t Count() const;
  // Blocks currently held (equal to Count: every block is kept).
  std::size_t Held() const;
  // Bytes of the blocks currently held.
  std::size_t HeldBytes() const;
  // Whether the notice was written since the last FreeTrackedAllocs.
  bool NoticeWritten() const;

 private:
  mutable std::mutex m_lock;  // a stop from the window's thread frees while nothing decodes
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
  std::size_t m_bytes = 0;
  std::size_t m_count = 0;
  bool m_noticeWritten = false;
};

// ---- context -------------------------------------------------------------------

struct DecodeContext {
  static constexpr std::size_t kErrorTextLength = 255;  // texts are cut there

  const uint8_t* data = nullptr;         // first byte of the element or block data; read only
  int32_t size = 0;                      // bytes that may be read from data
  int32_t readPos = 0;                   // offset of the next byte to read
  std::string errorText;                 // text of the last failure
  bool ok = true;                        // cleared by any failure, never set again by a reader
  DecodeTreeSink* sink = nullptr;        // null: silent
  DecodeItem current = kDecodeTopLevel;  // where the next item goes
  // recordSize of the last record-array header read successfully (0 after a
  // failed header and while a header is read); first-generation lists realign
  // on it while it is above 0.
  int32_t lastRecordSize = 0;
  TrackedAllocations* allocations = nullptr;  // null: lists get no scratch memory
  // Runs of a vehicle unit's activity changes (one per slot and day) read
  // here that go back in time or past 24:00: the activity lists read each
  // only up to there.
  uint32_t damagedActivityRuns = 0;

  DecodeContext() = default;
  DecodeContext(const uint8_t* bytes, int32_t n, DecodeTreeSink* tree = nullptr)
      : data(bytes), size(bytes && n > 0 ? n : 0), sink(tree) {}

  // Bytes left from the read position (0 when it is at or past the size).
  int32_t Remaining() const { return readPos < size ? size - readPos : 0; }
  bool Has(int64_t n) const { return n >= 0 && n <= Remaining(); }
  const uint8_t* Here() const { return data + readPos; }
  bool Silent() const { return sink == nullptr; }
  // A failure has reached the end of the data: nothing more can be read.
  bool Exhausted() const { return !ok && readPos >= size; }
  // A copy that reads the same bytes and shows nothing.
  DecodeContext SilentCopy() const {
    DecodeContext copy = *this;
    copy.sink = nullptr;
    copy.current = kDecodeSilentItem;
    return copy;
  }

  // Sets the error text (cut to kErrorTextLength) and clears the ok flag.
  void Fail(const std::string& text);
  // Fail, and the read position moves to the size: a read past the end.
  void FailAtEnd(const std::string& text) {
    Fail(text);
    readPos = size;
  }
  // Moves the read position to offset, kept within 0 .. size.
  void SeekTo(int64_t offset) {
    readPos = static_cast<int32_t>(offset < 0 ? 0 : (offset > size ? size : offset));
  }
  // A scratch area for a list, from the decode's tracked memory.
  Scratch AllocScratch(int64_t bytes) { return allocations ? allocations->AllocScratch(bytes) : Scratch(); }
  // Scratch for a list of count records of recordSize bytes, for no more of
  // them than the bytes left can hold (and one cut short): a count read from
  // a broken file must not make every list zero megabytes it never fills.
  Scratch AllocRecordScratch(int64_t count, int32_t recordSize) {
    if (recordSize <= 0) return AllocScratch(count * recordSize);
    const int64_t fit = int64_t{Remaining()} / recordSize + 1;
    return AllocScratch((count < fit ? count : fit) * recordSize);
  }
};

// Inserts a value line (no expand button) with the text under the current
// node; kind names the value for readers of the tree and is not shown.
// Returns the new item, kDecodeSilentItem when the context is silent.
DecodeItem DecodeValueLine(DecodeContext& ctx, const char* kind, const std::string& text);
// Inserts a node named name, or "%s (%u)" of the name and the context's size
// with withSize; the sink is asked to repaint first. Returns the new item,
// kDecodeSilentItem when silent. Callers make it current to add children.
DecodeItem InsertTreeNode(DecodeContext& ctx, const std::string& name, bool withSize = false);

// Restores the context's current node when it goes out of scope.
class CurrentNodeScope {
 public:
  explicit CurrentNodeScope(DecodeContext& ctx) : m_ctx(ctx), m_saved(ctx.current) {}
  ~CurrentNodeScope() { m_ctx.current = m_saved; }
  CurrentNodeScope(const CurrentNodeScope&) = delete;
  CurrentNodeScope& operator=(const CurrentNodeScope&) = delete;

 private:
  DecodeContext& m_ctx;
  DecodeItem m_saved;
};

// Inserts a node with the text under the current node and makes it current
// for its lifetime; the node current before is current again afterwards.
class NodeScope : public CurrentNodeScope {
 public:
  NodeScope(DecodeContext& ctx, const std::string& text)
      : CurrentNodeScope(ctx), m_item(InsertTreeNode(ctx, text)) {
    ctx.current = m_item;
  }
  DecodeItem Item() const { return m_item; }

 private:
  DecodeItem m_item;
};

// The scratch of the field at the read position, for a type whose bytes
// began at start: fields land at their offset in the type.
class FieldScratch {
 public:
  FieldScratch(Scratch record, const DecodeContext& ctx)
      : m_record(record), m_ctx(ctx), m_start(ctx.readPos) {}
  Scratch operator()() const { return m_record.At(static_cast<std::size_t>(m_ctx.readPos - m_start)); }
  int32_t Start() const { return m_start; }

 private:
  Scratch m_record;
  const DecodeContext& m_ctx;
  int32_t m_start;
};

// printf-style text of at most kLineLength - 1 characters, as every line is
// built: what does not fit is cut.
constexpr std::size_t kLineLength = 1024;
std::string FormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
