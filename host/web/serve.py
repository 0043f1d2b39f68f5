#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# serve.py DIR PORT -- serves the browser edition's site on http://127.0.0.1:PORT/ with the
# types browsers insist on (application/wasm for streaming compilation, the manifest's own).
import functools
import http.server
import sys

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                      '.js': 'text/javascript', '.data': 'application/octet-stream',
                      '.pdr': 'text/plain'}

def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit('usage: serve.py DIR PORT')
    site, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(Handler, directory=site)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as httpd:
        print('build.sh: serving the site on http://127.0.0.1:%d/ (Ctrl-C stops)' % port, flush=True)
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass

main()
