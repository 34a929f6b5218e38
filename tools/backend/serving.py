"""The command line every server of the development back end shares: --bind and --port, the
"listening on PORT" line that tells whoever started the server (tests/e2e/harness) where it
serves, then serving until the process is ended."""

import argparse


def serve(description, add_options, make_server, check=None):
    """Parses the command line of a server described by `description`: --bind (127.0.0.1 by
    default) and --port (0 picks a free port), then the options `add_options(parser)` adds. Then
    `check(parser, args)`, when given, completes the arguments or reports them wrong through
    parser.error; `make_server(args)` makes the server, which serves once it has printed the
    port it took. An interrupt ends it quietly."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    add_options(parser)
    args = parser.parse_args()
    if check:
        check(parser, args)
    server = make_server(args)
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
