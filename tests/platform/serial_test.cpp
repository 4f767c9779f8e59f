/*
 * Drives the serial port class through a pseudo-terminal pair, so the system's real terminal calls
 * run without hardware: the port opens the slave path and the test plays the device at the other
 * end. Line settings are checked by reading the terminal attributes back, and data by sending
 * bytes in both directions. Failures are told apart by errno, which has to be looked at before
 * another call can change it. COM numbers are resolved through a settings file in a temporary
 * folder.
 */
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/ini.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace platform::serial;
using testsupport::PtyPair;

TEST(SerialPort, ConfiguresTheLineThroughAPseudoTerminal) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Port port;
  ASSERT_TRUE(port.Open(pty.slave_path())) << std::strerror(errno);
  EXPECT_TRUE(port.IsPseudoTerminal());
  // A pseudo-terminal refuses even parity and other data bits; no failure.
  ASSERT_TRUE(port.Configure({9600, 8, Parity::Even, StopBits::One}));
  EXPECT_EQ(pty.Baud(), 9600u);
  // The last two fields are software flow control, one for each direction: true sets IXON for
  // sending, and false leaves IXOFF clear for receiving.
  ASSERT_TRUE(port.Configure({19200, 7, Parity::Odd, StopBits::Two, true, false}));
  const termios t = pty.Attributes();
  EXPECT_EQ(pty.Baud(), 19200u);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_iflag & IXON, 0u);
  EXPECT_EQ(t.c_iflag & IXOFF, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);  // raw
  // With VMIN at 0 a read does not block until a first byte arrives, so an idle line can give 0
  // bytes.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  // DTR and RTS do not exist on a pseudo-terminal.
  EXPECT_FALSE(port.RaiseDtrRts());
}

TEST(SerialPort, RefusesSettingsNoLineCanTake) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Port port;
  ASSERT_TRUE(port.Open(pty.slave_path()));
  const LineSettings bad[] = {
      {12345, 8, Parity::Even, StopBits::One},  // no such speed
      {9600, 9, Parity::Even, StopBits::One},           {9600, 4, Parity::Even, StopBits::One},
      {9600, 8, Parity::Even, StopBits::OnePointFive},  // 1.5 stop bits only with 5 data bits
      {9600, 8, static_cast<Parity>(7), StopBits::One},
  };
  for (const auto& s : bad) EXPECT_FALSE(port.Configure(s)) << s.baud << " " << s.dataBits;
  // The same 1.5 stop bits that were refused with 8 data bits are taken with 5.
  EXPECT_TRUE(port.Configure({9600, 5, Parity::None, StopBits::OnePointFive}));
  Port closed;
  EXPECT_FALSE(closed.Configure({}));
}

TEST(SerialPort, WritesReadsAndTimesOut) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Port port;
  ASSERT_TRUE(port.Open(pty.slave_path()));
  ASSERT_TRUE(port.Configure({}));

  // The length is given because the sixth byte is zero and would end a plain C string.
  const std::string frame("\x80\xEE\xF0\x02\x81\x00\xE1", 7);  // binary, with a zero byte
  ASSERT_TRUE(port.Write(frame.data(), frame.size(), 1000));
  EXPECT_EQ(pty.ReadFromProgram(frame.size(), 2000), frame);

  char buffer[64];
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);  // nothing there: no wait, no error
  EXPECT_FALSE(port.WaitReadable(30));

  ASSERT_TRUE(pty.WriteToProgram(std::string("\r\n\x00\xFF", 4)));
  ASSERT_TRUE(port.WaitReadable(2000));
  std::string got;
  // The four bytes may arrive in pieces, so they are collected. Waiting in the condition ends the
  // loop after 2 s if some never come.
  while (got.size() < 4 && port.WaitReadable(2000)) {
    const long n = port.Read(buffer, sizeof buffer);
    ASSERT_GE(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, std::string("\r\n\x00\xFF", 4));  // no CR/LF translation

  // Nobody reads the other end: the output queue fills and the write gives up.
  const std::string block(1 << 16, 'x');
  bool allWent = true;
  // 64 blocks of 65,536 bytes make 4 MiB, far more than the queue takes. The loop stops at the
  // first write that fails, so errno below belongs to that write.
  for (int i = 0; i < 64 && allWent; ++i) allWent = port.Write(block.data(), block.size(), 50);
  EXPECT_FALSE(allWent);
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST(SerialPort, OpensExclusively) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Port first, second;
  ASSERT_TRUE(first.Open(pty.slave_path()));
  EXPECT_FALSE(second.Open(pty.slave_path()));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(first.Close());
  EXPECT_FALSE(first.Close());  // nothing open any more
  // Closing the first port gives up its exclusive hold, and the earlier refusal has not spoiled
  // the second Port object.
  EXPECT_TRUE(second.Open(pty.slave_path()));
}

TEST(SerialPort, OpensOnlyTerminalsAndMappedNumbers) {
  TempFolder tmp;
  const fs::path dir = tmp.Path();
  const std::string plain = (dir / "plain.txt").string();
  std::ofstream(plain) << "not a line";
  Port port;
  // A file that exists but is no terminal gives ENOTTY, which tells it apart from a missing path
  // with ENOENT.
  EXPECT_FALSE(port.Open(plain));
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_FALSE(port.Open((dir / "missing").string()));
  EXPECT_EQ(errno, ENOENT);

  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string settings = (dir / "Kestrum.ini").string();
  ASSERT_TRUE(platform::ini::WriteString("PORTS", "COM7", pty.slave_path(), settings));
  // Only COM7 is in the map. A number without an entry fails with the same ENOENT as a missing
  // device.
  EXPECT_FALSE(port.OpenCom(6, settings));
  EXPECT_EQ(errno, ENOENT);
  // Three opens on this object have failed by now, and it must still be usable.
  ASSERT_TRUE(port.OpenCom(7, settings));
  EXPECT_EQ(port.DevicePath(), pty.slave_path());
  port.Close();
}
