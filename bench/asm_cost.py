#!/usr/bin/env python3
"""What OpenSSL's assembly is worth to the installer: two Windows builds of the same sources, one
linked with OpenSSL built with its assembly, the other with OpenSSL built `no-asm` (plain C), run
side by side under one Wine loader with bench/CryptoBench.cpp. Measured: the check of a signed
setup of --mib MiB as the installer checks the client setup, and full mutual-TLS handshakes with
telemetry's credentials against Debian's nginx pinned to one TLS cell at a time: their wall time
(as libcurl measures it) and the CPU time of the client per handshake, which the machine's other
load does not change. Every figure is the median of alternating runs (one warm-up round, then
--rounds); the bars the library is held to: the setup check at most 1 s slower in C, no handshake
more than 10 ms slower.

    asm_cost.py --asm BUILD --c BUILD --loader LOADER [--rounds N] [--mib N] [--handshakes N]
                [--out FOLDER]

BUILD: a Windows build folder with bench/crypto_bench.exe built (its target `benchmarks` makes it:
cmake --build BUILD --target benchmarks); each build's own development
PKI signs its setup and serves its handshakes. LOADER: /usr/lib/wine/wine for the 32-bit build,
/usr/lib/wine/wine64 for the 64-bit one. The builds need a Wine prefix: $WINEPREFIX, or one made
in FOLDER. Prints a table and writes it to FOLDER/asm-cost.md (the single times to
asm-cost.json).
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import ctest_env  # noqa: E402

# protocol, group, server certificate, cipher or suite: the handshakes that cost the client most
# (P-256 and ECDSA) and least (X25519 and RSA), in both protocol versions.
CELLS = [
    ("TLSv1.3", "X25519", "events-server", "TLS_AES_128_GCM_SHA256"),
    ("TLSv1.3", "prime256v1", "events-server-ecdsa", "TLS_AES_128_GCM_SHA256"),
    ("TLSv1.2", "prime256v1", "events-server", "ECDHE-RSA-AES128-GCM-SHA256"),
    ("TLSv1.2", "X25519", "events-server-ecdsa", "ECDHE-ECDSA-AES128-GCM-SHA256"),
]
SETUP_BAR_S = 1.0
HANDSHAKE_BAR_MS = 10.0


def log(text):
    print("asm_cost: " + text, file=sys.stderr, flush=True)


def run(command, env):
    """(standard output, CPU seconds) of `command` run to its end; raises when it fails. Output
    through files: Wine's services inherit the handles and would hold pipes open. The CPU time
    (user and system) is the process's own: the machine's other load does not count in it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                   env=env)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        text = out.read().decode("utf-8", "replace")
        if process.returncode != 0:
            raise RuntimeError("%s failed (%d): %s %s" % (
                command[1:3], process.returncode, text, err.read().decode("utf-8", "replace")))
    return text, usage.ru_utime + usage.ru_stime


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def signed_setup(build, folder, mib):
    """A copy of the build's crypto_bench.exe with `mib` MiB of data after its sections, signed
    by the build's development code-signing certificate, as a setup program is: its path."""
    source = os.path.join(build, "bench", "crypto_bench.exe")
    unsigned = os.path.join(folder, "unsigned.exe")
    shutil.copyfile(source, unsigned)
    chunk = os.urandom(1 << 20)
    with open(unsigned, "ab") as out:
        for _ in range(mib):
            out.write(chunk)
    target = os.path.join(folder, "setup.exe")
    pki = os.path.join(build, "pki")
    subprocess.run(["osslsigncode", "sign", "-h", "sha256",
                    "-certs", os.path.join(pki, "codesign.crt.pem"),
                    "-key", os.path.join(pki, "codesign.private.pem"),
                    "-in", unsigned, "-out", target], check=True, capture_output=True)
    os.remove(unsigned)
    return target


class Variant:
    """One build: its crypto_bench under the loader, its signed setup, its nginx per cell."""

    def __init__(self, name, build, loader, folder, env):
        self.name, self.build, self.loader, self.env = name, build, loader, env
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder, exist_ok=True)
        self.program = os.path.join(build, "bench", "crypto_bench.exe")
        self.setup = None

    def check_setup(self):
        """(wall seconds of the check, CPU seconds of the whole run)."""
        out, cpu = run([self.loader, self.program, "signature", windows_path(self.setup)],
                       self.env)
        fields = dict(part.split("=", 1) for part in out.split())
        if fields.get("verdict") != "ok":
            raise RuntimeError("%s: the setup was refused: %s" % (self.name, out))
        return float(fields["seconds"]), cpu

    def handshakes(self, port, count):
        """(median wall milliseconds of `count` handshakes, CPU milliseconds per handshake): the
        CPU time of a run with `count` handshakes less that of a run with none (the start of
        the program and of the libraries), divided by `count`."""
        url = "https://localhost:%d/" % port
        out, cpu = run([self.loader, self.program, "handshakes", url, str(count)], self.env)
        _, idle = run([self.loader, self.program, "handshakes", url, "0"], self.env)
        walls = [float(value) for value in out.strip().split("=", 1)[1].split(",")]
        return statistics.median(walls), (cpu - idle) * 1000 / count


def alternate(variants, measure, rounds):
    """{variant name: [values]} of `measure(variant)`, alternating, after one warm-up round."""
    values = {variant.name: [] for variant in variants}
    for number in range(rounds + 1):
        for variant in variants if number % 2 else reversed(variants):
            result = measure(variant)
            if number:
                values[variant.name].append(result)
    return values


def measure_cells(variants, args):
    from tls_front import NginxEventsServer
    figures = {}
    for protocol, group, certificate, cipher in CELLS:
        name = "%s %s %s" % (protocol, group, "ECDSA" if "ecdsa" in certificate else "RSA")
        log("handshakes: " + name)
        servers, ports = [], {}
        try:
            for variant in variants:
                ports[variant.name] = free_port()
                server = NginxEventsServer(protocol, group, cipher, certificate,
                                           pki=os.path.join(variant.build, "pki"),
                                           port=ports[variant.name])
                servers.append(server.__enter__())
            figures[name] = alternate(
                variants, lambda v: v.handshakes(ports[v.name], args.handshakes), args.rounds)
        finally:
            for server in servers:
                server.__exit__(None, None, None)
    return figures


def table(setup, cells, args):
    rows = []

    def row(what, unit, values, bar):
        assembly, c = statistics.median(values["asm"]), statistics.median(values["c"])
        rows.append("| %s | %.2f %s | %.2f %s | %+.2f %s | <= %+.0f %s | %s |" % (
            what, assembly, unit, c, unit, c - assembly, unit, bar, unit,
            "yes" if c - assembly <= bar else "NO"))
    def pick(values, index):
        return {variant: [value[index] for value in runs] for variant, runs in values.items()}
    row("check of a signed %d MiB setup (wall)" % args.mib, "s", pick(setup, 0), SETUP_BAR_S)
    row("the same, CPU of the whole run", "s", pick(setup, 1), SETUP_BAR_S)
    for name, values in cells.items():
        for index, kind in ((1, "CPU"), (0, "wall")):
            row("mutual-TLS handshake, %s (%s)" % (name, kind), "ms", pick(values, index),
                HANDSHAKE_BAR_MS)
    return "\n".join(["| measure | assembly | C | C - assembly | bar | met |",
                      "|---|---|---|---|---|---|"] + rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--asm", required=True, help="the build with OpenSSL's assembly")
    parser.add_argument("--c", required=True, help="the build with OpenSSL no-asm")
    parser.add_argument("--loader", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--mib", type=int, default=200)
    parser.add_argument("--handshakes", type=int, default=50)
    parser.add_argument("--out", default=os.path.join(SOURCE, "build", "bench"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    # The e2e helpers read the build's facts from the environment (the events recorder's script).
    os.environ.update(ctest_env.load(os.path.abspath(args.c), "test_events"))
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if "WINEPREFIX" not in os.environ:
        env["WINEPREFIX"] = os.path.join(args.out, "asm-cost-prefix")
        if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
            subprocess.run([os.path.join(SOURCE, "tests", "wine", "make-prefix"),
                            env["WINEPREFIX"]] + (["--wine64"] if "64" in args.loader else []),
                           check=True, env=env)
    work = tempfile.mkdtemp(prefix="asm-cost-", dir=args.out)
    # One wineserver for the whole run, so that no measured program pays for starting it.
    subprocess.run(["wineserver", "-p"], env=env, check=False)
    try:
        variants = [Variant("asm", os.path.abspath(args.asm), args.loader, work, env),
                    Variant("c", os.path.abspath(args.c), args.loader, work, env)]
        for variant in variants:
            log("signing a %d MiB setup with the PKI of %s" % (args.mib, variant.build))
            variant.setup = signed_setup(variant.build, variant.folder, args.mib)
        log("setup checks, %d rounds" % args.rounds)
        setup = alternate(variants, Variant.check_setup, args.rounds)
        cells = measure_cells(variants, args)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        shutil.rmtree(work, ignore_errors=True)
    text = table(setup, cells, args)
    facts = "Loader %s; %s; load average %s; %s." % (
        args.loader, cpu_name(), ", ".join("%.2f" % v for v in os.getloadavg()),
        time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()))
    print(text + "\n\n" + facts)
    with open(os.path.join(args.out, "asm-cost.md"), "w") as out:
        out.write(text + "\n\n" + facts + "\n")
    with open(os.path.join(args.out, "asm-cost.json"), "w") as out:
        json.dump({"setup_seconds": setup, "handshake_ms": cells, "facts": facts}, out, indent=1)


def cpu_name():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "?"


if __name__ == "__main__":
    main()
