"""The development events server behind a real TLS server: Debian's nginx terminates the mutual
TLS with the TLS parameters a test pins, and the recorder behind it (tools/backend/events_server.py
--behind-proxy) keeps each event with what nginx negotiated."""

import os
import socket
import subprocess

import harness
from harness import EventsServer


class NginxEventsServer(EventsServer):
    """The development events server behind Debian's nginx, which terminates the mutual TLS on the
    build's events host of `environment` with one set of TLS parameters: the `protocol`
    ("TLSv1.2", "TLSv1.3"), the key exchange `group` ("X25519", "prime256v1"), the `cipher` (a
    TLS 1.2 cipher or a TLS 1.3 suite, in OpenSSL's names) and the server `certificate` (a file
    stem of the build's PKI). The recorder behind it speaks plain HTTP on a port of its own and
    records, with each event, the client's subject and the "tls" that nginx negotiated. `pki` and
    `port` name another PKI folder and loopback port (the benchmarks serve two builds at once)."""

    def __init__(self, protocol, group, cipher, certificate="events-server",
                 environment="PRODUCTION", pki=None, port=None):
        super().__init__(environment, "--behind-proxy", certificate=certificate)
        self.protocol, self.group, self.cipher = protocol, group, cipher
        self.pki = pki or os.path.join(harness.BUILD_DIR, "pki")
        if port is not None:
            self.address, self.port = "127.0.0.1", port
        self.nginx = None

    def __enter__(self):
        self.lock = harness.port_lock(self.port)
        self.lock.__enter__()
        try:
            recorder = self.start_recorder()
            self.start_nginx(recorder)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def start_recorder(self):
        """Starts the plain recorder on a free loopback port; returns the port."""
        self.process, port = harness.start_backend("events_server.py", "--behind-proxy",
                                                   "--port", "0", "--events", self.path,
                                                   what="the events recorder")
        return port

    def start_nginx(self, recorder):
        pki = self.pki
        if self.protocol == "TLSv1.3":
            ciphers = "ssl_conf_command Ciphersuites %s;" % self.cipher
        else:
            ciphers = "ssl_ciphers %s;" % self.cipher
        conf = os.path.join(self.folder, "nginx.conf")
        with open(conf, "w") as out:
            out.write(NGINX_CONFIGURATION % {
                "user": "user root;" if os.geteuid() == 0 else "", "folder": self.folder,
                "address": self.address, "port": self.port, "recorder": recorder,
                "cert": os.path.join(pki, self.certificate + ".crt.pem"),
                "key": os.path.join(pki, self.certificate + ".private.pem"),
                "ca": os.path.join(pki, self.client_ca + ".crt.pem"),
                "protocol": self.protocol, "group": self.group, "ciphers": ciphers})
        self.nginx = subprocess.Popen(["nginx", "-p", self.folder, "-c", conf, "-e",
                                       os.path.join(self.folder, "error.log"),
                                       "-g", "daemon off;"])
        if not harness.wait_for(self.accepts, timeout=20) or self.nginx.poll() is not None:
            with open(os.path.join(self.folder, "error.log")) as log:
                raise RuntimeError("nginx did not start: " + log.read()[-2000:])

    def accepts(self):
        if self.nginx.poll() is not None:
            return True  # it ended: start_nginx reports it
        try:
            socket.create_connection((self.address, self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def __exit__(self, *exc):
        if self.nginx and self.nginx.poll() is None:
            self.nginx.terminate()
            self.nginx.wait(timeout=20)
        super().__exit__(*exc)


# nginx in front of the recorder: one server, the client's certificate required, the TLS facts
# passed on in headers.
NGINX_CONFIGURATION = """%(user)s
worker_processes 1;
pid %(folder)s/nginx.pid;
error_log %(folder)s/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path %(folder)s/body;
  proxy_temp_path %(folder)s/proxy;
  fastcgi_temp_path %(folder)s/fastcgi;
  uwsgi_temp_path %(folder)s/uwsgi;
  scgi_temp_path %(folder)s/scgi;
  server {
    listen %(address)s:%(port)d ssl;
    ssl_certificate %(cert)s;
    ssl_certificate_key %(key)s;
    ssl_client_certificate %(ca)s;
    ssl_verify_client on;
    ssl_protocols %(protocol)s;
    ssl_ecdh_curve %(group)s;
    %(ciphers)s
    location / {
      proxy_pass http://127.0.0.1:%(recorder)d;
      proxy_set_header X-Client-Subject $ssl_client_s_dn;
      proxy_set_header X-Tls-Protocol $ssl_protocol;
      proxy_set_header X-Tls-Cipher $ssl_cipher;
      proxy_set_header X-Tls-Group $ssl_curve;
    }
  }
}
"""
