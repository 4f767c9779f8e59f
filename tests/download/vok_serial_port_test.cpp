#include "download/vok_serial_port.h"

#include "device_fixture.h"
#include "tests/support/pty_pair.h"

using platform::serial::Parity;
using platform::serial::StopBits;
using testsupport::PtyPair;

namespace {

int OpenAt(VOK_serial_port& port, int number, uint32_t baud, const std::string& description = "") {
  return port.open(number, baud, 8, StopBits::One, Parity::Even, false, false, description);
}

std::string Buffered(const VOK_serial_port& port) {
  return std::string(reinterpret_cast<const char*>(port.data()), port.count());
}

// Reads until the buffer holds n bytes or nothing more comes.
void ReadUntil(VOK_serial_port& port, std::size_t n) {
  while (port.count() < n && port.read_wait(2000)) {
  }
}

}  // namespace

using SerialPortTest = DeviceTest;

TEST_F(SerialPortTest, ComPortTalksAndChangesSpeedByReopening) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(4, pty.slave_path());
  VOK_serial_port port;
  ASSERT_EQ(OpenAt(port, 4, 9600), 1);
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.port_number(), 4);
  EXPECT_EQ(pty.Baud(), 9600u);

  const std::string request("\x80\xEE\xF0\x02\x81\x00\xE1", 7);
  ASSERT_TRUE(port.write(request.data(), request.size()));
  EXPECT_EQ(pty.ReadFromProgram(request.size(), 2000), request);

  EXPECT_TRUE(port.read());  // nothing has come: no wait, no failure
  EXPECT_EQ(port.count(), 0u);
  EXPECT_FALSE(port.read_wait(30));

  const std::string answer("\x80\xF0\xEE\x02\xC1\xEA\x8F\x9B", 8);
  ASSERT_TRUE(pty.WriteToProgram(answer));
  ReadUntil(port, answer.size());
  EXPECT_EQ(Buffered(port), answer);
  port.consume(3);
  EXPECT_EQ(Buffered(port), answer.substr(3));

  // Opening the same port at 19200 closes it first (the exclusive open would
  // refuse a second handle) and keeps what is buffered.
  ASSERT_EQ(OpenAt(port, 4, 19200), 1);
  EXPECT_EQ(pty.Baud(), 19200u);
  EXPECT_EQ(Buffered(port), answer.substr(3));
  ASSERT_TRUE(port.write("\x01", 1));
  EXPECT_EQ(pty.ReadFromProgram(1, 2000), "\x01");

  EXPECT_EQ(port.close(), 1);
  EXPECT_EQ(port.port_number(), 0);
  EXPECT_EQ(port.close(), 0);  // nothing open
  EXPECT_FALSE(port.write("x", 1));
  EXPECT_FALSE(port.read());
}

TEST_F(SerialPortTest, OneOwnerPerComPort) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(2, pty.slave_path());
  VOK_serial_port first, second;
  ASSERT_EQ(OpenAt(first, 2, 9600), 1);
  EXPECT_EQ(OpenAt(second, 2, 9600), 0);
  EXPECT_FALSE(second.is_open());
  first.close();
  EXPECT_EQ(OpenAt(second, 2, 9600), 1);
  EXPECT_EQ(OpenAt(second, 3, 9600), 0);  // not in the map: and the old one is closed
  EXPECT_FALSE(second.is_open());
  EXPECT_EQ(OpenAt(first, 2, 9600), 1);
}

TEST_F(SerialPortTest, FlushDropsWhatWaitsAndEmptiesTheBuffer) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(1, pty.slave_path());
  VOK_serial_port port;
  ASSERT_EQ(OpenAt(port, 1, 9600), 1);
  ASSERT_TRUE(pty.WriteToProgram("stale"));
  ReadUntil(port, 5);
  ASSERT_EQ(port.count(), 5u);
  ASSERT_TRUE(pty.WriteToProgram("late answer"));
  ASSERT_TRUE(pty.WaitUntilPending(11, 5000));
  port.flush();
  EXPECT_EQ(port.count(), 0u);
  EXPECT_EQ(port.data()[0], 0);  // contents cleared, not just the count
  EXPECT_FALSE(port.read_wait(50));
}

TEST_F(SerialPortTest, ReceiveBufferStopsAtItsSize) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(1, pty.slave_path());
  VOK_serial_port port;
  ASSERT_EQ(OpenAt(port, 1, 115200), 1);
  const std::string chunk(4096, 'z');
  for (int i = 0; i < 20 && port.count() < VOK_serial_port::kReceiveBufferSize; ++i) {
    ASSERT_TRUE(pty.WriteToProgram(chunk));
    ReadUntil(port, std::min<std::size_t>(VOK_serial_port::kReceiveBufferSize, (i + 1) * chunk.size()));
  }
  ASSERT_EQ(port.count(), VOK_serial_port::kReceiveBufferSize);
  ASSERT_TRUE(pty.WriteToProgram("rest"));
  EXPECT_TRUE(port.read());  // a full buffer takes nothing more, and that is no failure
  EXPECT_FALSE(port.read_wait(20));
  EXPECT_EQ(port.count(), VOK_serial_port::kReceiveBufferSize);
  port.consume(VOK_serial_port::kReceiveBufferSize + 10);  // more than there is
  EXPECT_EQ(port.count(), 0u);
  ReadUntil(port, 4);  // what waited in the line meanwhile
  EXPECT_EQ(Buffered(port), "rest");
}

TEST_F(SerialPortTest, CableThroughTheD2xxLibrary) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  StubDevices("Other cable|KestrumConnect", pty.slave_path());
  VOK_serial_port port;
  EXPECT_EQ(OpenAt(port, -1, 9600, "KestrumConnect"), 0) << "the library is not loaded yet";
  ASSERT_TRUE(port.load_ftdi()) << "stub library not found on LD_LIBRARY_PATH";
  ASSERT_EQ(OpenAt(port, -1, 19200, "KestrumConnect"), 1);
  EXPECT_EQ(port.port_number(), -1);
  EXPECT_EQ(pty.Baud(), 19200u);
  const std::string calls = StubCalls();
  for (const char* expected : {
           "OpenEx KestrumConnect\n", "SetupComm 65536 65536\n",
           "SetCommState baud=19200 bits=8 parity=2 stop=0 dtr=1 rts=1 outx=0 inx=0 abort=1 binary=1\n",
           "SetCommTimeouts 4294967295 0 0 100 10\n",
           "Escape 5\nEscape 3\n",  // DTR, then RTS
       })
    EXPECT_NE(calls.find(expected), std::string::npos) << expected << " in\n" << calls;

  ASSERT_TRUE(port.write("\x80\xEE\xF0", 3));
  EXPECT_EQ(pty.ReadFromProgram(3, 2000), "\x80\xEE\xF0");
  ASSERT_TRUE(pty.WriteToProgram("\x80\xF0\xEE"));
  ReadUntil(port, 3);
  EXPECT_EQ(Buffered(port), "\x80\xF0\xEE");
  port.flush();
  EXPECT_EQ(port.count(), 0u);
  EXPECT_NE(StubCalls().find("Purge 12\n"), std::string::npos);  // receive and transmit

  // XON/XOFF both ways reach the device control block.
  ASSERT_EQ(port.open(-1, 9600, 7, StopBits::Two, Parity::Odd, true, true, "KestrumConnect"), 1);
  EXPECT_NE(StubCalls().find("SetCommState baud=9600 bits=7 parity=1 stop=2 dtr=1 rts=1 outx=1 inx=1"),
            std::string::npos);
  EXPECT_EQ(port.close(), 1);
  EXPECT_NE(StubCalls().rfind("CloseHandle"), std::string::npos);

  // No description: the first device of the library.
  ASSERT_EQ(OpenAt(port, 0, 9600), 1);
  EXPECT_NE(StubCalls().find("Open 0\n"), std::string::npos);
  port.unload_ftdi();  // closes the cable before the library goes
  EXPECT_FALSE(port.is_open());
  EXPECT_EQ(Occurrences(StubCalls(), "CloseHandle"), 3u);
}

TEST_F(SerialPortTest, WithoutTheLibraryTheCableFailsAndComPortsWork) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  MapCom(4, pty.slave_path());
  StubDevices("KestrumConnect", pty.slave_path());
  platform::d2xx::SetLibraryName("libftd2xx-absent.so");
  VOK_serial_port port;
  EXPECT_FALSE(port.load_ftdi());
  EXPECT_EQ(OpenAt(port, -1, 9600, "KestrumConnect"), 0);
  EXPECT_EQ(OpenAt(port, 4, 9600), 1);
}

TEST_F(SerialPortTest, CableWhoseTimeOutsFailIsClosedAgain) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  StubDevices("KestrumConnect", pty.slave_path());
  platform::d2xx::SetLibraryName(std::string(kStubFolder) + "/partial/libftd2xx.so");
  VOK_serial_port port;
  ASSERT_TRUE(port.load_ftdi());
  EXPECT_EQ(OpenAt(port, -1, 9600, "KestrumConnect"), 0);
  EXPECT_FALSE(port.is_open());
  // The state was written, so DTR and RTS were still raised; then the handle
  // was given back, and the next attempt finds the cable free again.
  EXPECT_NE(StubCalls().find("Escape 5\nEscape 3\nCloseHandle\n"), std::string::npos) << StubCalls();
  EXPECT_EQ(OpenAt(port, -1, 9600, "KestrumConnect"), 0);
  EXPECT_EQ(Occurrences(StubCalls(), "SetCommState"), 2u);
}
