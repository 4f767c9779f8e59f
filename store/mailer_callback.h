#pragma once
// Progress of a mail send, reported on the sending thread.

class VOK_mailer_callback {
 public:
  virtual ~VOK_mailer_callback() = default;
  // sent of total bytes are on their way; answer 0 to cancel the send.
  virtual int OnProgress(unsigned sent, unsigned total) = 0;
};
