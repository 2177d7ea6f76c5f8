#!/usr/bin/env python3
"""Drives Debian's chromium (headless) through its DevTools protocol.

    devtools.py CHROMIUM URL [SEARCH] [--press ID]...

Loads URL, and with SEARCH types it into the page's search box and presses
Enter, as a person would; each --press focuses the control of that id and
presses Enter on it, waiting for the page that follows. Prints what the page shows as one JSON object:
the heading, the category links, the cams' names and addresses, and whether
any script ran, whether each cam's thumbnail loaded, and whether anything
came from another place.
"""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

LIMIT = 30  # seconds for any one step


class WebSocket:
    """The little of RFC 6455 a DevTools client needs."""

    def __init__(self, url):
        m = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        self.sock = socket.create_connection((m.group(1), int(m.group(2))), timeout=LIMIT)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {m.group(3)} HTTP/1.1\r\nHost: {m.group(1)}:{m.group(2)}\r\n"
                           f"Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("the DevTools socket closed during the handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no websocket: " + head.decode(errors="replace"))
        self.buffer = head.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        header = bytes([0x81])
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _take(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the DevTools socket closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._take(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8))[0]
            payload = self._take(n)
            message += payload
            if b0 & 0x80:
                return message.decode()


class Page:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            msg = json.loads(self.ws.receive())
            if msg.get("id") == self.next_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self.events.append(msg)
        raise RuntimeError(f"{method}: no answer")

    def wait_for(self, method):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    del self.events[: i + 1]
                    return e
            self.events.append(json.loads(self.ws.receive()))
        raise RuntimeError(f"no {method}")

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return r["result"].get("value")


def start_chromium(binary, profile):
    args = [binary, "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--remote-debugging-port=0",
            "--remote-debugging-address=127.0.0.1", "about:blank"]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        m = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
        if m:
            return proc, int(m.group(1))
    proc.kill()
    raise RuntimeError("chromium did not start")


def press_enter(page):
    for kind in ("rawKeyDown", "char", "keyUp"):
        page.call("Input.dispatchKeyEvent", type=kind, key="Enter", code="Enter",
                  windowsVirtualKeyCode=13, text="\r" if kind == "char" else "")
    page.wait_for("Page.loadEventFired")


def main():
    args = sys.argv[1:]
    presses = []
    while "--press" in args:
        i = args.index("--press")
        presses.append(args[i + 1])
        del args[i:i + 2]
    binary, url = args[0], args[1]
    search = args[2] if len(args) > 2 else None
    profile = tempfile.mkdtemp(prefix="ovisto-chromium-")
    proc = None
    try:
        proc, port = start_chromium(binary, profile)
        request = urllib.request.Request(f"http://127.0.0.1:{port}/json/new?about:blank",
                                         method="PUT")
        target = json.load(urllib.request.urlopen(request, timeout=LIMIT))
        page = Page(WebSocket(target["webSocketDebuggerUrl"]))
        page.call("Page.enable")
        page.call("Network.enable")
        # The page must work without JavaScript.
        page.call("Emulation.setScriptExecutionDisabled", value=True)
        page.call("Page.navigate", url=url)
        page.wait_for("Page.loadEventFired")
        if search is not None:
            page.call("Runtime.evaluate", expression="document.getElementById('search').focus()")
            page.call("Input.insertText", text=search)
            press_enter(page)
        for control in presses:
            found = page.evaluate(f"!!document.getElementById({json.dumps(control)})")
            if not found:
                raise RuntimeError(f"no control {control} on {page.evaluate('location.href')}")
            page.call("Runtime.evaluate",
                      expression=f"document.getElementById({json.dumps(control)}).focus()")
            press_enter(page)
        requested = [e["params"]["request"]["url"] for e in page.events
                     if e.get("method") == "Network.requestWillBeSent"]
        shown = page.evaluate("""JSON.stringify({
            location: location.href,
            heading: document.getElementById('heading')?.textContent,
            search: document.getElementById('search')?.value,
            message: document.getElementById('message')?.textContent,
            pending: [...document.querySelectorAll('#pending .name')].map(e => e.textContent),
            categories: [...document.querySelectorAll('#categories a')].map(a => a.textContent),
            names: [...document.querySelectorAll('#cams .name')].map(e => e.textContent),
            addresses: [...document.querySelectorAll('#cams .address')].map(e => e.textContent),
            thumbs: [...document.querySelectorAll('#cams li, #pending tbody tr')].map(
                e => e.querySelector('img.thumb')?.naturalWidth ?? -1),
            scripts: document.scripts.length,
            external: [...document.querySelectorAll('[src],link[href]')].filter(
                e => new URL(e.src || e.href, location.href).origin !== location.origin).length
        })""")
        result = json.loads(shown)
        origin = re.match(r"(http://[^/]+)/", url).group(1)
        result["foreign_requests"] = [u for u in requested if not u.startswith(origin)]
        print(json.dumps(result))
    finally:
        if proc:
            proc.kill()
            proc.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
