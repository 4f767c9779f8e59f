#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail client's tests.

It listens on a port the system chooses and prints "PORT <n>" once ready.
Every message it takes is saved in --dir as msgN.eml (the data as received,
transparency dots removed) and parsed with Python's email package into
msgN.json: envelope, decoded headers and one entry per leaf part, whose
decoded payload goes to msgN.partK. The .json appears last, by a rename.

With --drop-at-data it closes the connection once a message's data has
arrived, before it answers; with --refuse-sender it answers MAIL FROM with
550; with --refuse-recipient ADDRESS (as often as wanted) it answers RCPT
TO for that address with 550 and takes the others; with --port N it
listens on port N rather than one the system chooses (port 25, as the
program sends to, in a network namespace of the test's own); with
--stall-after-ehlo it never answers MAIL FROM, as a server that
hangs after the greeting. --own-prompts keeps aiosmtpd's own AUTH LOGIN
prompts; --mechanisms PLAIN or LOGIN offers that AUTH mechanism alone.

With --tls it makes a throw-away CA and a server certificate for the name
"localhost" in --dir (ca.pem, other-ca.pem, server.pem), offers STARTTLS,
requires it before MAIL and offers AUTH only over TLS; --self-signed makes
the server's certificate its own, signed by no CA (server.pem is then what
a user would trust). Without --tls but
with --user it offers AUTH on the plain connection, as a careless server
does.

Every command it receives is logged, one line each, to commands.log in
--dir ("AUTH LOGIN", "MAIL FROM:<...>"; what follows an AUTH, the
credentials, is never logged), so a test sees what the client sent.
"""

import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import ssl
import subprocess
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class KestrumSMTP(SMTP):
    # The login prompts most servers use ("--own-prompts" keeps aiosmtpd's
    # own, "User Name" and "Password").
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"
    command_log = None


def logged(verb):
    original = getattr(SMTP, "smtp_" + verb)

    async def command(self, arg):
        if self.command_log:
            # AUTH PLAIN carries the credentials: only the mechanism is logged.
            shown = arg.split(" ")[0] if verb == "AUTH" and arg else arg
            with open(self.command_log, "a") as f:
                f.write((verb + " " + shown if shown else verb) + "\n")
        return await original(self, arg)

    return command


for _verb in ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"):
    setattr(KestrumSMTP, "smtp_" + _verb, logged(_verb))


class Handler:
    def __init__(self, folder, drop_at_data=False, refuse_sender=False, stall=False, refused=()):
        self.folder = folder
        self.refused = [a.lower() for a in refused]
        self.stall = stall
        self.count = 0
        self.drop_at_data = drop_at_data
        self.refuse_sender = refuse_sender

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.refuse_sender:
            return "550 Sender refused"
        if self.stall:
            await asyncio.sleep(3600)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: no such user here" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.drop_at_data:
            # The line drops once the whole message has arrived, before the
            # server answers it.
            server.transport.close()
            return "421 Closing"
        self.count += 1
        base = os.path.join(self.folder, "msg%d" % self.count)
        raw = envelope.original_content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(msg.get("Subject", "")),
            "from": str(msg.get("From", "")),
            "to": str(msg.get("To", "")),
            "header_names": list(msg.keys()),
            "defects": [type(d).__name__ for d in msg.defects],
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "parts": [],
        }
        index = 0
        for part in msg.walk():
            if part.is_multipart():
                continue
            index += 1
            name = "%s.part%d" % (base, index)
            with open(name, "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            info["parts"].append({
                "content_type": part.get_content_type(),
                "filename": part.get_filename(),
                "disposition": part.get_content_disposition(),
                "encoding": part.get("Content-Transfer-Encoding", ""),
                "file": name,
                "defects": [type(d).__name__ for d in part.defects],
            })
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 Message accepted"


def make_certificates(folder, self_signed=False):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    for ca in ("ca", "other-ca"):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", ca + ".key", "-out", ca + ".pem",
            "-subj", "/CN=Kestrum test " + ca,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=DNS:localhost\n")
    if self_signed:
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", "server.key", "-out", "server.pem", "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost")
    else:
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
            "-out", "server.csr", "-subj", "/CN=localhost")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(folder, "server.pem"),
                            os.path.join(folder, "server.key"))
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--auth-required", action="store_true")
    parser.add_argument("--drop-at-data", action="store_true")
    parser.add_argument("--refuse-sender", action="store_true")
    parser.add_argument("--self-signed", action="store_true")
    parser.add_argument("--stall-after-ehlo", action="store_true")
    parser.add_argument("--refuse-recipient", action="append", default=[])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--own-prompts", action="store_true")
    parser.add_argument("--mechanisms", default="",
                        help="the AUTH mechanisms offered, e.g. LOGIN (default: aiosmtpd's, PLAIN and LOGIN)")
    args = parser.parse_args()
    if args.own_prompts:
        KestrumSMTP.AuthLoginUsernameChallenge = SMTP.AuthLoginUsernameChallenge
        KestrumSMTP.AuthLoginPasswordChallenge = SMTP.AuthLoginPasswordChallenge
    excluded = [m for m in ("PLAIN", "LOGIN")
                if args.mechanisms and m not in args.mechanisms.upper().split(",")]
    # The tests make handshakes fail on purpose; their tracebacks are noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok, handled=False)

    context = make_certificates(args.dir, args.self_signed) if args.tls else None
    KestrumSMTP.command_log = os.path.join(args.dir, "commands.log")
    handler = Handler(args.dir, args.drop_at_data, args.refuse_sender, args.stall_after_ehlo,
                      args.refuse_recipient)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return KestrumSMTP(handler, hostname="kestrum-test", loop=loop,
                           tls_context=context, require_starttls=args.tls,
                           auth_require_tls=args.tls, auth_required=args.auth_required,
                           authenticator=authenticator if args.user else None,
                           auth_exclude_mechanism=excluded)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=args.port))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    import warnings
    warnings.simplefilter("ignore")
    sys.exit(main())
