#pragma once

// Tells which allocations are key derivation's rounds. PBKDF2's 1,000
// rounds per encrypted entry make most of a password session's
// allocations, all alike. Ours copies its HMAC digests once per round
// (EVP_MD_CTX_copy_ex called from this program's code): that function is
// stood in for here and passed on to OpenSSL; a program that links this
// file watches it.

namespace keyrounds {

// Whether OpenSSL's function was found (it is looked up before main, so
// before anything counts allocations).
bool watching();

// Whether an allocation made now on the calling thread is one of a round's.
bool inRounds();

} // namespace keyrounds
