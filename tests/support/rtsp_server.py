#!/usr/bin/python3
"""RTSP peers for the stream tests, on a free loopback port.

The good ones are GStreamer's rtsp-server serving a live videotestsrc at /live;
the broken ones are small socket servers that misbehave on purpose. Each prints
"PORT <n>" on its first line once it listens, then runs until killed.

  rtsp_server.py h264|h265|mjpeg|unknown [--size WxH] [--rate N]
                 [--user U --password P] [--drop-every MS] [--frames N]
                 [--pattern smpte|ball|...] [--udp-only]
  rtsp_server.py silent|endless-describe|garbage-sdp|login-loop
"""

import argparse
import socket
import sys
import threading


def serve_gstreamer(args):
    import gi

    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtspServer

    Gst.init(None)
    width, height = args.size.split("x")
    raw = (
        f"videotestsrc is-live=true pattern={args.pattern}"
        + (f" num-buffers={args.frames}" if args.frames else "")
        + f" ! video/x-raw,width={width},height={height},framerate={args.rate}/1"
    )
    key = max(1, args.rate)
    encoders = {
        "h264": f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key}"
        " ! rtph264pay name=pay0 pt=96 config-interval=1",
        "h265": f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={key}"
        " ! rtph265pay name=pay0 pt=96 config-interval=1",
        "mjpeg": "jpegenc quality=80 ! rtpjpegpay name=pay0 pt=26",
        # GStreamer's own payload, which no other program decodes.
        "unknown": "jpegenc ! rtpgstpay name=pay0 pt=96",
    }
    # RTP's JPEG payload carries 4:2:0 only; the encoders take it too.
    raw += " ! videoconvert ! video/x-raw,format=I420"
    launch = f"( {raw} ! {encoders[args.kind]} )"

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch)
    factory.set_shared(True)
    if args.udp_only:
        gi.require_version("GstRtsp", "1.0")
        from gi.repository import GstRtsp

        factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP)
    if args.user:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", args.user)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        server.set_auth(auth)
        role = Gst.Structure.from_string(
            f"{args.user}, media.factory.access=(boolean)true,"
            " media.factory.construct=(boolean)true"
        )[0]
        factory.add_role_from_structure(role)
    server.get_mount_points().add_factory("/live", factory)
    if server.attach(None) == 0:
        sys.exit("could not attach the RTSP server")

    if args.drop_every:
        def drop():
            server.client_filter(lambda s, c, *_: GstRtspServer.RTSPFilterResult.REMOVE)
            return True

        GLib.timeout_add(args.drop_every, drop)

    print(f"PORT {server.get_bound_port()}", flush=True)
    GLib.MainLoop().run()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    fields = {}
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    return head.split(" ", 1)[0], fields


def reply(conn, cseq, status="200 OK", extra="", body=b""):
    head = f"RTSP/1.0 {status}\r\nCSeq: {cseq}\r\n{extra}"
    if body:
        head += f"Content-Length: {len(body)}\r\n"
    conn.sendall(head.encode() + b"\r\n" + body)


def broken_client(kind, conn):
    nonce = 0
    with conn:
        while True:
            if kind == "silent":
                if not conn.recv(4096):
                    return
                continue
            request = read_request(conn)
            if request is None:
                return
            method, fields = request
            cseq = fields.get("cseq", "0")
            if method == "OPTIONS":
                reply(conn, cseq, extra="Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n")
            elif kind == "endless-describe":
                # A reply that promises a body and never finishes it.
                conn.sendall(
                    f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Type: application/sdp\r\n"
                    "Content-Length: 100000\r\n\r\nv=0\r\n".encode()
                )
            elif kind == "garbage-sdp":
                body = bytes(range(256)) * 8
                reply(conn, cseq, extra="Content-Type: application/sdp\r\n", body=body)
            elif kind == "login-loop":
                # Refuses every answer with a fresh challenge.
                nonce += 1
                reply(
                    conn,
                    cseq,
                    "401 Unauthorized",
                    f'WWW-Authenticate: Digest realm="cam", nonce="n{nonce}"\r\n'
                    'WWW-Authenticate: Basic realm="cam"\r\n',
                )
            else:
                reply(conn, cseq, "405 Method Not Allowed")


def serve_broken(kind):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=broken_client, args=(kind, conn), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument(
        "kind",
        choices=["h264", "h265", "mjpeg", "unknown", "silent", "endless-describe",
                 "garbage-sdp", "login-loop"],
    )
    parser.add_argument("--size", default="320x240")
    parser.add_argument("--rate", type=int, default=25)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--drop-every", type=int, default=0)
    parser.add_argument("--frames", type=int, default=0)
    parser.add_argument("--pattern", default="smpte")
    parser.add_argument("--udp-only", action="store_true")
    args = parser.parse_args()
    if args.kind in ("h264", "h265", "mjpeg", "unknown"):
        serve_gstreamer(args)
    else:
        serve_broken(args.kind)


if __name__ == "__main__":
    main()
