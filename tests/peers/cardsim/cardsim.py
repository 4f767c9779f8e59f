#!/usr/bin/python3
"""A virtual tachograph driver card for the vsmartcard virtual reader (vpcd).

It connects to vpcd as a TCP client on 127.0.0.1 (connecting inserts the card,
closing the socket removes it) and answers the card commands a download uses:
SELECT by file identifier and by application name, READ BINARY, PERFORM HASH
OF FILE, PSO COMPUTE DIGITAL SIGNATURE, UPDATE BINARY and GET RESPONSE.

Frames on the vpcd link are a 2-byte big-endian length and a payload. A 1-byte
payload from the reader is a control: 0 power off, 1 power on, 2 reset, 4 ATR
request (answered with the ATR). Anything longer is a command APDU, answered
with one response APDU.

The card content comes from the anonymized sample records (--records) with
synthetic bytes for the files they lack, or is synthetic throughout. The
simulator writes what it holds to --manifest at start-up and its command
counts (and the content of EF Card Download) to --stats after every command,
so tests and the bench can compare the download with the card.

Switches for the failure cases: --missing, --refuse-signature, --overlong,
--eof, --remove-after, --t0-get-response, --short-file, --empty-answers.
"""

import argparse
import hashlib
import os
import re
import socket
import time

AID_G1 = bytes.fromhex("FF544143484F")
AID_G2 = bytes.fromhex("FF534D524454")

# Directory: MF holds EF ICC and EF IC; the two applications their EFs.
MF, G1, G2 = "MF", "G1", "G2"

# ATRs: T=0 only (no interface bytes) and T=1 only (TD1 = 01, with TCK).
ATR_T0 = bytes.fromhex("3B00")
ATR_T1 = bytes.fromhex("3B800181")

# Sample record names (after the NNN- prefix) for each (application, FID).
SAMPLE_NAMES = {
    (MF, 0x0002): "EF_ICC-GENERATION_1-DATA",
    (MF, 0x0005): "EF_IC-GENERATION_1-DATA",
    (G1, 0x0501): "EF_APPLICATION_IDENTIFICATION-GENERATION_1-DATA",
    (G1, 0x0520): "EF_IDENTIFICATION-GENERATION_1-DATA",
    (G1, 0x0521): "EF_DRIVING_LICENCE_INFO-GENERATION_1-DATA",
    (G1, 0x0502): "EF_EVENTS_DATA-GENERATION_1-DATA",
    (G1, 0x0503): "EF_FAULTS_DATA-GENERATION_1-DATA",
    (G1, 0x0504): "EF_DRIVER_ACTIVITY_DATA-GENERATION_1-DATA",
    (G1, 0x0505): "EF_VEHICLES_USED-GENERATION_1-DATA",
    (G1, 0x0506): "EF_PLACES-GENERATION_1-DATA",
    (G1, 0x0507): "EF_CURRENT_USAGE-GENERATION_1-DATA",
    (G1, 0x0508): "EF_CONTROL_ACTIVITY_DATA-GENERATION_1-DATA",
    (G1, 0x0522): "EF_SPECIFIC_CONDITIONS-GENERATION_1-DATA",
    (G2, 0x0501): "EF_APPLICATION_IDENTIFICATION-GENERATION_2-DATA",
    (G2, 0x0520): "EF_IDENTIFICATION-GENERATION_2-DATA",
    (G2, 0x0521): "EF_DRIVING_LICENCE_INFO-GENERATION_2-DATA",
    (G2, 0x0502): "EF_EVENTS_DATA-GENERATION_2-DATA",
    (G2, 0x0503): "EF_FAULTS_DATA-GENERATION_2-DATA",
    (G2, 0x0504): "EF_DRIVER_ACTIVITY_DATA-GENERATION_2-DATA",
    (G2, 0x0505): "EF_VEHICLES_USED-GENERATION_2-DATA",
    (G2, 0x0506): "EF_PLACES-GENERATION_2-DATA",
    (G2, 0x0507): "EF_CURRENT_USAGE-GENERATION_2-DATA",
    (G2, 0x0508): "EF_CONTROL_ACTIVITY_DATA-GENERATION_2-DATA",
    (G2, 0x0522): "EF_SPECIFIC_CONDITIONS-GENERATION_2-DATA",
    (G2, 0x0523): "EF_VEHICLE_UNITS_USED-GENERATION_2-DATA",
    (G2, 0x0524): "EF_GNSS_PLACES-GENERATION_2-DATA",
}

# Files that PERFORM HASH OF FILE accepts (the signed EFs of a download).
UNSIGNED = {0x0002, 0x0005, 0xC100, 0xC101, 0xC108, 0xC109, 0x050E}


def load_hexdump(path):
    """Bytes of a file in `hexdump -C` layout."""
    out = bytearray()
    with open(path) as f:
        for line in f:
            if not re.match(r"^[0-9a-f]{8}\s", line):
                continue
            out += bytes.fromhex(line[10:59].replace(" ", ""))
    return bytes(out)


def synthetic(tag, size):
    """Deterministic filler bytes for a file the samples do not hold."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{tag}:{counter}".encode()).digest()
        counter += 1
    return bytes(out[:size])


def be16(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


class Card:
    def __init__(self, args):
        self.args = args
        self.files = {}  # (dir, fid) -> bytearray
        self.build_content()
        for spec in args.short_file:
            # Shorter than its structure (an Application Identification, say).
            d, fid = parse_file_ref(spec)
            for key in self.files:
                if key[1] == fid and (d is None or key[0] == d):
                    del self.files[key][-3:]
        for spec in args.missing:
            d, fid = parse_file_ref(spec)
            for key in list(self.files):
                if key[1] == fid and (d is None or key[0] == d):
                    del self.files[key]
        self.reset()
        self.commands = 0
        self.by_ins = {}
        self.data_bytes = 0
        self.answer_bytes = 0

    # Content ------------------------------------------------------------

    def sample(self, d, fid):
        if not self.args.records:
            return None
        name = SAMPLE_NAMES.get((d, fid))
        if name is None:
            return None
        for f in os.listdir(self.args.records):
            if f[4:] == name + ".hexdump":
                return load_hexdump(os.path.join(self.args.records, f))
        return None

    def put(self, d, fid, size, maker=None):
        """The sample's bytes padded to size, else synthetic ones."""
        data = self.sample(d, fid)
        if data is None:
            data = maker() if maker else synthetic(f"{d}:{fid:04X}", size)
        if len(data) < size:
            data = data + bytes(size - len(data))
        self.files[(d, fid)] = bytearray(data[:size])

    def build_content(self):
        a = self.args
        self.put(MF, 0x0002, 25)
        self.put(MF, 0x0005, 8)
        # First-generation application, sized like the sample card.
        g1_app = bytes([1, 0, 0, a.events, a.faults]) + be16(a.activity) + be16(a.vehicles) + bytes([a.places])
        self.files[(G1, 0x0501)] = bytearray(self.sample(G1, 0x0501) or g1_app)
        app = self.files[(G1, 0x0501)]
        self.put(G1, 0xC100, 194)
        self.put(G1, 0xC108, 194)
        self.put(G1, 0x0520, 143)
        self.put(G1, 0x050E, 4, lambda: bytes(4))
        self.put(G1, 0x0521, 53)
        self.put(G1, 0x0502, app[3] * 144)
        self.put(G1, 0x0503, app[4] * 48)
        self.put(G1, 0x0504, ((app[5] << 8) | app[6]) + 4)
        self.put(G1, 0x0505, ((app[7] << 8) | app[8]) * 31 + 2)
        self.put(G1, 0x0506, app[9] * 10 + 1)
        self.put(G1, 0x0507, 19)
        self.put(G1, 0x0508, 46)
        self.put(G1, 0x0522, 280)
        if a.generation < 2:
            return
        g2_app = (bytes([1, 1, 0, a.events, a.faults]) + be16(a.activity) + be16(a.vehicles)
                  + be16(a.places) + be16(a.gnss) + be16(a.conditions) + be16(a.units))
        self.files[(G2, 0x0501)] = bytearray(self.sample(G2, 0x0501) or g2_app)
        app = self.files[(G2, 0x0501)]

        def u16(i):
            return (app[i] << 8) | app[i + 1]

        self.put(G2, 0xC101, a.cert_sizes[0])
        self.put(G2, 0xC108, a.cert_sizes[1])
        self.put(G2, 0xC109, a.cert_sizes[2])
        self.put(G2, 0x0520, 143)
        self.put(G2, 0x050E, 4, lambda: bytes(4))
        self.put(G2, 0x0521, 53)
        self.put(G2, 0x0502, app[3] * 264)
        self.put(G2, 0x0503, app[4] * 48)
        self.put(G2, 0x0504, u16(5) + 4)
        self.put(G2, 0x0505, u16(7) * 48 + 2)
        self.put(G2, 0x0506, u16(9) * 21 + 2)
        self.put(G2, 0x0507, 19)
        self.put(G2, 0x0508, 46)
        self.put(G2, 0x0522, u16(13) * 5 + 2)
        self.put(G2, 0x0523, u16(15) * 10 + 2)
        self.put(G2, 0x0524, u16(11) * 18 + 2)
        if a.generation < 3:
            return
        # Version-2 files: Application Identification V2 with its counts.
        v2 = be16(8) + be16(a.border) + be16(a.loads) + be16(a.load_types) + be16(0)
        self.files[(G2, 0x0525)] = bytearray(v2)
        self.put(G2, 0x0526, 562)
        self.put(G2, 0x0527, 1682)
        self.put(G2, 0x0528, a.border * 17 + 2)
        self.put(G2, 0x0529, a.loads * 20 + 2)
        self.put(G2, 0x0530, a.load_types * 5 + 2)

    def manifest(self):
        """One line per file: directory, FID, content in hex."""
        return "".join(f"{d} {fid:04X} {data.hex()}\n" for (d, fid), data in sorted(self.files.items()))

    # Signatures ----------------------------------------------------------

    def signature_length(self):
        return 128 if self.dir == G1 else self.args.signature_length

    def signature(self, digest):
        """Stands in for the card's signature: bytes derived from the hash."""
        out = bytearray()
        while len(out) < self.signature_length():
            out += hashlib.sha256(digest + bytes([len(out) & 0xFF])).digest()
        return bytes(out[: self.signature_length()])

    # State -------------------------------------------------------------

    def reset(self):
        self.dir = MF
        self.ef = None
        self.hash = None
        self.pending = b""  # data prepared for GET RESPONSE

    # Commands ------------------------------------------------------------

    def process(self, apdu):
        self.commands += 1
        ins = apdu[1] if len(apdu) > 1 else 0
        self.by_ins[f"{ins:02X}"] = self.by_ins.get(f"{ins:02X}", 0) + 1
        answer = self.dispatch(apdu)
        if len(answer) > 2:
            self.data_bytes += len(answer) - 2
        self.answer_bytes += len(answer)
        return answer

    def dispatch(self, apdu):
        if len(apdu) < 4:
            return bytes.fromhex("6700")
        cla, ins, p1, p2 = apdu[0], apdu[1], apdu[2], apdu[3]
        body = apdu[4:]
        if ins != 0xC0:
            self.pending = b""
        if cla == 0x00 and ins == 0xA4:
            return self.select(p1, p2, body)
        if cla == 0x00 and ins == 0xB0:
            return self.read_binary(p1, p2, body)
        if cla == 0x00 and ins == 0xD6:
            return self.update_binary(p1, p2, body)
        if cla == 0x80 and ins == 0x2A and p1 == 0x90 and p2 == 0x00:
            return self.perform_hash()
        if cla == 0x00 and ins == 0x2A and p1 == 0x9E and p2 == 0x9A:
            return self.compute_signature(body)
        if cla == 0x00 and ins == 0xC0:
            return self.get_response(body)
        return bytes.fromhex("6D00")

    def t0(self):
        return self.args.protocol == "t0"

    def select(self, p1, p2, body):
        if not body or body[0] != len(body) - 1:
            return bytes.fromhex("6700")  # a Le byte or a wrong Lc
        value = bytes(body[1:])
        if p1 == 0x04:
            if value == AID_G1:
                self.dir, self.ef, self.hash = G1, None, None
                return bytes.fromhex("9000")
            if value == AID_G2 and self.args.generation >= 2:
                self.dir, self.ef, self.hash = G2, None, None
                return bytes.fromhex("9000")
            return bytes.fromhex("6A82")
        if p1 == 0x02 and len(value) == 2:
            fid = (value[0] << 8) | value[1]
            if fid == 0x3F00:
                self.dir, self.ef, self.hash = MF, None, None
                return bytes.fromhex("9000")
            if (self.dir, fid) in self.files:
                self.ef = fid
                return bytes.fromhex("9000")
            return bytes.fromhex("6A82")
        return bytes.fromhex("6A86")

    def current(self):
        if self.ef is None:
            return None
        return self.files.get((self.dir, self.ef))

    def with_data(self, data, status=b"\x90\x00"):
        """An answer with data: over-long or prepared for GET RESPONSE when asked."""
        if self.t0() and self.args.t0_get_response and data:
            self.pending = data
            return bytes([0x61, len(data) & 0xFF])
        return data + status

    def read_binary(self, p1, p2, body):
        data = self.current()
        if data is None:
            return bytes.fromhex("6986")
        if len(body) != 1:
            return bytes.fromhex("6700")
        offset = (p1 << 8) | p2
        le = body[0] or 256
        if self.ef == 0x0520 and self.args.refuse_identification:
            return bytes.fromhex("6982")
        if self.args.empty_answers:
            return bytes.fromhex("9000")  # success, yet no data
        remaining = len(data) - offset
        mode = self.args.eof
        if remaining < 0 or (remaining == 0 and mode == "6B00"):
            return bytes.fromhex("6B00")
        if le > remaining:
            if mode == "6700":
                return bytes.fromhex("6700")
            if mode == "6C":
                return bytes([0x6C, remaining & 0xFF])
            # 6B00 mode: a lenient card gives what is left.
        answer = bytes(data[offset: offset + min(le, remaining)])
        if self.args.overlong:
            # More than asked, yet no more than a short answer can carry.
            answer += synthetic("overlong", max(min(self.args.overlong, 256 - len(answer)), 0))
        answer += synthetic("overlong", self.args.overlong_unbounded)
        return self.with_data(answer)

    def update_binary(self, p1, p2, body):
        data = self.current()
        if data is None:
            return bytes.fromhex("6986")
        if self.ef != 0x050E:
            return bytes.fromhex("6982")
        if not body or body[0] != len(body) - 1:
            return bytes.fromhex("6700")
        offset = (p1 << 8) | p2
        value = body[1:]
        if offset + len(value) > len(data):
            return bytes.fromhex("6700")
        data[offset: offset + len(value)] = value
        return bytes.fromhex("9000")

    def perform_hash(self):
        data = self.current()
        if data is None or self.dir == MF:
            return bytes.fromhex("6986")
        if self.ef in UNSIGNED:
            return bytes.fromhex("6985")
        self.hash = hashlib.sha256(f"{self.dir}:{self.ef:04X}:".encode() + bytes(data)).digest()
        return bytes.fromhex("9000")

    def compute_signature(self, body):
        if len(body) != 1:
            return bytes.fromhex("6700")
        refused = self.args.refuse_signature
        if self.hash is None or (refused and (refused == "all" or int(refused, 16) == self.ef)):
            return bytes.fromhex("6985")
        signature = self.signature(self.hash)
        le = body[0] or 256
        if le != len(signature):
            if self.t0() or le < len(signature):
                # T=0 wants the exact length; T=1 sends all it has for Le 00.
                return bytes([0x6C, len(signature) & 0xFF])
        return self.with_data(signature)

    def get_response(self, body):
        if not self.pending:
            return bytes.fromhex("6900")
        if len(body) != 1:
            return bytes.fromhex("6700")
        le = body[0]
        if le == 0 or le > len(self.pending):
            return bytes([0x6C, len(self.pending) & 0xFF])
        data, self.pending = self.pending[:le], self.pending[le:]
        if self.pending:
            return data + bytes([0x61, len(self.pending) & 0xFF])
        return data + bytes.fromhex("9000")

    def stats(self):
        """Counts as "key value" lines; "ins XX n" per instruction."""
        lines = [f"commands {self.commands}", f"data_bytes {self.data_bytes}",
                 f"answer_bytes {self.answer_bytes}"]
        lines += [f"ins {ins} {n}" for ins, n in sorted(self.by_ins.items())]
        lines += [f"card_download {d} {self.files[(d, 0x050E)].hex()}"
                  for d in (G1, G2) if (d, 0x050E) in self.files]
        return "".join(line + "\n" for line in lines)


def parse_file_ref(spec):
    """"0520" (every application) or "G2:0529"."""
    if ":" in spec:
        d, fid = spec.split(":", 1)
        return d.upper(), int(fid, 16)
    return None, int(spec, 16)


def write_text(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def recv_exact(sock, n):
    out = b""
    while len(out) < n:
        # Without quick acknowledgements every command waits for the delayed ACK.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        chunk = sock.recv(n - len(out))
        if not chunk:
            return None
        out += chunk
    return out


def send_frame(sock, payload):
    sock.sendall(len(payload).to_bytes(2, "big") + payload)


def connect(port, seconds):
    deadline = time.monotonic() + seconds
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=2)
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=35963, help="vpcd port (35963 = Virtual PCD 00 00)")
    p.add_argument("--generation", type=int, choices=[1, 2, 3], default=1,
                   help="1 first generation, 2 second, 3 second generation version 2")
    p.add_argument("--protocol", choices=["t0", "t1"], default="t1")
    p.add_argument("--records", help="sample records folder (card-gen1-a, card-gen2-a); synthetic when absent")
    p.add_argument("--missing", action="append", default=[], help="FID or DIR:FID that the card lacks")
    p.add_argument("--refuse-signature", help="FID whose signature is refused, or 'all'")
    p.add_argument("--refuse-identification", action="store_true", help="READ BINARY of EF 0520 gives 6982")
    p.add_argument("--overlong", type=int, default=0,
                   help="extra bytes after the data of READ BINARY answers, up to 256 data bytes")
    p.add_argument("--overlong-unbounded", type=int, default=0, help="extra bytes after the data of READ BINARY answers")
    p.add_argument("--eof", choices=["6B00", "6700", "6C"], default="6B00", help="answer past the end of a file")
    p.add_argument("--remove-after", type=int, default=-1, help="pull the card after N commands")
    p.add_argument("--remove-at-update", action="store_true",
                   help="pull the card when it is asked to write (UPDATE BINARY), before it answers")
    p.add_argument("--t0-get-response", action="store_true", help="under T=0, data only through GET RESPONSE")
    p.add_argument("--empty-answers", action="store_true", help="READ BINARY answers 9000 without data")
    p.add_argument("--short-file", action="append", default=[], help="FID or DIR:FID held 3 bytes short")
    p.add_argument("--signature-length", type=int, default=64, choices=[64, 96, 128, 132])
    p.add_argument("--cert-sizes", default="204,205,204", help="sizes of EF C101, C108, C109 (second generation)")
    p.add_argument("--events", type=int, default=12)
    p.add_argument("--faults", type=int, default=24)
    p.add_argument("--activity", type=int, default=13776)
    p.add_argument("--vehicles", type=int, default=200)
    p.add_argument("--places", type=int, default=112)
    p.add_argument("--gnss", type=int, default=336)
    p.add_argument("--conditions", type=int, default=112)
    p.add_argument("--units", type=int, default=200)
    p.add_argument("--border", type=int, default=1120)
    p.add_argument("--loads", type=int, default=1624)
    p.add_argument("--load-types", type=int, default=336)
    p.add_argument("--manifest", help="write the card content here")
    p.add_argument("--stats", help="write command counts here after every command")
    p.add_argument("--log", help="write each command and its answer here, in hex, one line each")
    p.add_argument("--connect-seconds", type=float, default=10)
    p.add_argument("--hold", help="answer no command while this file exists: a read stays under way")
    args = p.parse_args()
    args.cert_sizes = [int(x) for x in args.cert_sizes.split(",")]

    card = Card(args)
    if args.manifest:
        write_text(args.manifest, card.manifest())
    if args.stats:
        write_text(args.stats, card.stats())
    atr = ATR_T0 if args.protocol == "t0" else ATR_T1

    log = open(args.log, "w") if args.log else None
    sock = connect(args.port, args.connect_seconds)
    print("inserted", flush=True)
    try:
        while True:
            header = recv_exact(sock, 2)
            if header is None:
                break
            payload = recv_exact(sock, int.from_bytes(header, "big"))
            if payload is None:
                break
            if len(payload) == 1:
                if payload[0] == 4:
                    send_frame(sock, atr)
                elif payload[0] in (0, 1, 2):
                    card.reset()
                continue
            if 0 <= args.remove_after <= card.commands:
                break  # the card is pulled before it answers
            if args.remove_at_update and len(payload) > 1 and payload[0] == 0x00 and payload[1] == 0xD6:
                break
            while args.hold and os.path.exists(args.hold):
                time.sleep(0.02)
            answer = card.process(payload)
            if log:
                log.write(f"{payload.hex().upper()} {answer.hex().upper()}\n")
                log.flush()
            send_frame(sock, answer)
            if args.stats:
                write_text(args.stats, card.stats())
    except (ConnectionError, KeyboardInterrupt):
        pass
    finally:
        sock.close()
    print("removed", flush=True)


if __name__ == "__main__":
    main()
