// The run's one start-up of its two network libraries, OpenSSL and libcurl: each is started here,
// once for the whole process, and nowhere else; libcurl's global state is released at exit.
#pragma once

// Starts OpenSSL on the first call; later calls do nothing. It reads no configuration file:
// neither the one OPENSSL_CONF names nor the library's default, so nothing outside the program (a
// file any user may place) changes its TLS; the library reads its configuration once or never,
// so libcurl's own request to load it later does nothing. Every cipher and digest is made
// available. Call it before any other use of OpenSSL. The first call also fixes the order at
// exit: OpenSSL's clean-up and libcurl's (startTransferLibrary) come after the destruction of every
// object whose construction completed after that call, so the first caller calls it from its
// constructor (the event dispatcher, the credential store). Safe for concurrent first callers.
void startTlsLibrary();

// Starts libcurl's global state (CURL_GLOBAL_ALL, after startTlsLibrary) on the first call that
// succeeds: telemetry's set-up, or the run's first download where telemetry never got that far.
// True when libcurl is started; a failure is tried again by the next call. Safe for concurrent
// callers.
bool startTransferLibrary();
