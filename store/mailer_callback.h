#pragma once
// Progress of a mail send, reported on the sending thread.

class VOK_mailer_callback {
 public:
  virtual ~VOK_mailer_callback() = default;
  // sent of total bytes are on their way; answer 0 to cancel the send.
  virtual int OnProgress(unsigned sent, unsigned total) = 0;
  // The send begins to connect: a window can show the send from here on,
  // before any data goes.
  virtual void OnConnecting() {}
  // Asked while the client waits for the server; true ends the wait as a
  // cancel (a server that stops answering need not be waited out).
  virtual bool IsCancelled() const { return false; }
};
