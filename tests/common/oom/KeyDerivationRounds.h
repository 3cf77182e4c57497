#pragma once

// Tells which allocations are key derivation's rounds. PBKDF2's 1,000
// rounds per encrypted entry make most of a password session's
// allocations, all alike. Ours copies its HMAC digests once per round
// (EVP_MD_CTX_copy_ex called from this program's code); libzip's is
// OpenSSL's PKCS5_PBKDF2_HMAC_SHA1, of which only the first kSetUp
// allocations (its set-up) are not counted as rounds. Both functions are
// stood in for here and passed on to OpenSSL; a program that links this
// file watches them.

namespace keyrounds {

// Allocations at the start of OpenSSL's PKCS5_PBKDF2_HMAC_SHA1 that are
// its set-up, not its rounds.
const long kSetUp = 32;

// Whether OpenSSL's two functions were found (they are looked up before
// main, so before anything counts allocations).
bool watching();

// Whether an allocation made now on the calling thread is one of a round's.
// Call it once per allocation counted: inside libzip's derivation it counts
// them to pass its set-up.
bool inRounds();

} // namespace keyrounds
