#pragma once

// OpenSSL as the ZIP layer uses it (WinZip AES, the spill file's key, and
// libzip's own AES and PBKDF2): set up once, before the first archive, so
// that no later call runs OpenSSL's lazy set-up, which does not survive
// memory running out in it.

namespace kwfxzip {

// Sets OpenSSL up and fetches the digest, ciphers, MAC and KDF the layer
// uses, which are kept for the process. True when they are (at once after
// the first success); false when memory ran out on the way, with nothing
// kept: a later call tries again.
bool SetUpCrypto();

} // namespace kwfxzip
