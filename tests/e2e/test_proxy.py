"""Networks whose way out is a proxy: the installer's own transfers (downloads and telemetry) take
the proxy that the user's system settings name, hosts of the bypass list and loopback hosts are
reached directly, and a host that the installer cannot resolve itself is left to the system
downloader, which may know a way there of its own. The development forwarding proxy is the
office's proxy: it alone resolves the host names under ".invalid"."""

import socket

import harness
from harness import EventsServer, ForwardProxy, InstallerTest

SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
# A host that only the proxy resolves (to the loopback address, where the download server is).
PROXY_ONLY_HOST = "downloads.quillmere.invalid"


class ProxyTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()
        self.proxy = ForwardProxy().__enter__()
        self.addCleanup(self.proxy.__exit__, None, None, None)
        self.events_port = harness.events_address("PRODUCTION")[1]

    def name_setup_on_proxy_only_host(self):
        """Makes the version document name the setup on a host that only the proxy resolves;
        returns the setup's URL."""
        url = "http://%s:%d%s" % (PROXY_ONLY_HOST, self.downloads.port, SETUP)
        harness.content.write_document(self.content, "FINAL",
                                       {"version": "2.10.0", "full": {"url": url}})
        return url

    def run_logged(self, fails=False):
        return self.run_afresh(self.cwd, fails)

    def through_proxy(self, requests):
        """(the URLs the proxy fetched, the ports it tunnelled to) of `requests`."""
        return ([r["target"] for r in requests if r["method"] == "GET"],
                [r["port"] for r in requests if r["method"] == "CONNECT"])

    def downloaded(self, events):
        body = next(e["body"] for e in events
                    if e["body"]["type"] == "installer_client_downloaded")
        return body["download_method"], body["curl_result"], body["windows_result"]

    def closing_error(self, events):
        return next(e["body"]["error"] for e in events
                    if e["body"]["type"] == "installer_close")


class ProxyOnlyNetwork(ProxyTest):
    def test_a_host_only_the_users_proxy_resolves_is_reached_through_it(self):
        url = self.name_setup_on_proxy_only_host()
        # Telemetry goes to localhost, which is reached directly unless "<-loopback>" sends
        # loopback hosts to the proxy too.
        self.addCleanup(self.machine.use_proxy_settings(self.proxy.address, "<-loopback>"))
        with EventsServer() as server:
            log = self.run_logged()
            events = server.events(self.machine.installation_id())
        self.assertIn("Using proxy: http://%s for %s" % (self.proxy.address, url), log)
        self.assertEqual(self.downloaded(events), ("curl", "0", "0"))
        self.assertFalse(any("with fallback system" in line for line in log), log)
        fetched, tunnelled = self.through_proxy(self.proxy.requests())
        self.assertIn(url, fetched)
        self.assertIn(self.events_port, tunnelled)
        # Through the tunnel, the installer presented its client certificate to the events
        # server, which took every event of the run.
        self.assertEqual(self.closing_error(events), "success")
        self.assertTrue(all(e["subject"].get("commonName") == "Quillmere Installer"
                            for e in events), events)
        self.assertIn("installation_done", [e["body"]["type"] for e in events])

    def test_without_a_proxy_setting_the_system_downloader_takes_its_own_way(self):
        url = self.name_setup_on_proxy_only_host()
        self.addCleanup(self.machine.use_system_downloader_proxy(self.proxy.address))
        with EventsServer() as server:
            log = self.run_logged()
            events = server.events(self.machine.installation_id())
        self.assertIn("Using no proxy for " + url, [line.split(" (")[0] for line in log])
        # One libcurl attempt that could not resolve the host (6), then the system downloader.
        self.assertEqual(self.downloaded(events), ("windows", "6", "0"))
        self.assertEqual(len([line for line in log if "with fallback system" in line]), 1)
        # Only the system downloader went through the proxy; telemetry went direct.
        fetched, tunnelled = self.through_proxy(self.proxy.requests())
        self.assertEqual(fetched, [url])
        self.assertEqual(tunnelled, [])
        self.assertEqual(self.closing_error(events), "success")

    def test_offline_the_host_is_a_connection_error(self):
        self.name_setup_on_proxy_only_host()
        with EventsServer() as server:
            log = self.run_logged(fails=True)
            events = server.events(self.machine.installation_id())
        errors = [line for line in log if line.startswith("ERROR")]
        self.assertEqual(errors, ["ERROR: Exception occurred: ConnectionError"])
        self.assertEqual(len([line for line in log if "with fallback system" in line]), 1)
        self.assertEqual(self.closing_error(events), "ConnectionError")
        self.assertEqual(self.proxy.requests(), [])

    def test_a_proxy_that_is_gone_leaves_nothing_behind(self):
        # The settings name a proxy where nothing listens any more: both downloaders fail to
        # reach it, and neither leaves a file of the failed download in the temporary folder
        # (Windows' system downloader makes the file before it fails).
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            gone = "127.0.0.1:%d" % unused.getsockname()[1]
        self.addCleanup(self.machine.use_proxy_settings(gone, "<-loopback>"))
        log = self.run_logged(fails=True)
        errors = [line for line in log if line.startswith("ERROR")]
        self.assertEqual(len(errors), 1, log)
        self.assertEqual(len([line for line in log if "with fallback system" in line]), 1)
        self.assertEqual(self.machine.temp_entries(), [])


class SignInProxy(ProxyTest):
    def test_a_proxy_that_asks_to_sign_in_is_a_connection_error_and_says_so(self):
        # An office proxy that wants its users signed in, and an installer without credentials
        # for it: every request, libcurl's and the system downloader's, is answered 407 with an
        # "access denied" page. That page never stands as the version document: the run ends with
        # the connection error, the log names the status and the schemes the proxy offered, and
        # each event that could not be delivered has a line saying why.
        with ForwardProxy("--sign-in", "Negotiate", "--sign-in", 'Basic realm="office"') as proxy:
            # "<-loopback>": the back end's loopback hosts, too, go through the proxy.
            self.addCleanup(self.machine.use_proxy_settings(proxy.address, "<-loopback>"))
            with EventsServer() as server:
                log = self.run_logged(fails=True)
                events = server.events(self.machine.installation_id())
            requests = proxy.requests()
        errors = [line for line in log if line.startswith("ERROR")]
        self.assertEqual(errors, ["ERROR: Exception occurred: ConnectionError"])
        self.assertIn("The download was answered with HTTP status 407 by the proxy, which asks "
                      "to sign in with: Negotiate, Basic", log)
        # The version document was asked for by libcurl, then by the system downloader, both
        # through the proxy, and nothing was forwarded.
        self.assertEqual(len([line for line in log if "with fallback system" in line]), 1)
        self.assertGreaterEqual(len([r for r in requests if r["method"] == "GET"]), 2, requests)
        self.assertFalse(any(request["forwarded"] for request in requests), requests)
        self.assertEqual(events, [])
        not_sent = [line for line in log if line.startswith("Event not sent (")]
        self.assertTrue(not_sent, log)
        self.assertTrue(all("407" in line and "Negotiate, Basic" in line for line in not_sent),
                        not_sent)
        self.assertTrue(any('"type":"installer_close"' in line for line in not_sent), not_sent)
        self.assertFalse(any(line.startswith("Sent event:") for line in log), log)


class BypassList(ProxyTest):
    def test_what_the_settings_exempt_goes_direct(self):
        # (proxy setting, bypass list, downloads through the proxy, telemetry through the proxy).
        # The downloads are on 127.0.0.1, telemetry on localhost: a name without a dot, which is
        # what "<local>" names. Both are loopback hosts, reached directly unless the list holds
        # "<-loopback>".
        address = self.proxy.address
        cases = [
            (address, "", False, False),
            (address, "<-loopback>", True, True),
            (address, "<-loopback>;127.0.0.1", False, True),
            (address, "<-loopback>;<local>", True, False),
            (address, "<-loopback> *.0.0.1; localhost", False, False),
            ("http=" + address, "<-loopback>", True, False),
        ]
        for proxy, bypass, downloads, telemetry in cases:
            with self.subTest(proxy=proxy, bypass=bypass):
                restore = self.machine.use_proxy_settings(proxy, bypass)
                try:
                    with EventsServer() as server:
                        before = len(self.proxy.requests())
                        self.run_logged()
                        events = server.events(self.machine.installation_id())
                finally:
                    restore()
                fetched, tunnelled = self.through_proxy(self.proxy.requests()[before:])
                self.assertEqual(bool(fetched), downloads, fetched)
                self.assertEqual(self.events_port in tunnelled, telemetry, tunnelled)
                self.assertEqual(self.closing_error(events), "success")


if __name__ == "__main__":
    harness.main()
