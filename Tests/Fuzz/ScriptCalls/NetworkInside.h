// Where the fuzzed script calls' sockets and requests go: every connect to a loopback peer of the
// fuzzer's own, which drops what it hears and keeps sending a reply that ends with the line
// servers' prompt, so that a wait for a reply lasts a few milliseconds; every listen to a free
// loopback port; every HTTP request to an answer made in the process. Nothing leaves the
// machine, and no call waits on a peer that never comes.
#pragma once

namespace ScriptCallFuzzing
{
// Starts the peer and sets the routes; once, for the process's life.
void KeepNetworkInside();
} // namespace ScriptCallFuzzing
