#pragma once

// OpenSSL as the ZIP layer uses it (WinZip AES, the spill file's key, and
// libzip's own AES and PBKDF2): set up once, before the first archive, so
// that no later call runs OpenSSL's lazy set-up, which does not survive
// memory running out in it.
//
// Where the set-up is OpenSSL's first, OpenSSL gets no exit clean-up of its
// own: an archive released at exit (one of static storage) still encrypts
// with it. What the set-up kept goes when the library has ended (unloaded,
// or the process ending) and the last archive is gone.

namespace kwfxzip {

// Sets OpenSSL up and fetches the digest, ciphers, MAC and KDF the layer
// uses, which are kept for the process. True when they are (at once after
// the first success), and also when OpenSSL lacks one of them (a missing
// provider, a restricting configuration): then CryptoMissing says which,
// and only encryption is unavailable. False when memory ran out on the way
// (or had left OpenSSL unusable before), with nothing kept: a later call
// tries again.
bool SetUpCrypto();

// Why the layer cannot encrypt, naming what OpenSSL lacks; null when the
// set-up found nothing missing (or has not run).
const char* CryptoMissing();

// Whether the layer can encrypt now (setting OpenSSL up first where nobody
// did).
bool CryptoReady();
// Why it says false, for a message: what OpenSSL lacks, or that OpenSSL
// could not be set up or has been cleaned up.
const char* CryptoUnavailable();

// Keeps what the set-up kept while the holder lives (an archive: it may be
// released after the library has ended, at exit).
class CryptoUse {
public:
    CryptoUse() noexcept;
    ~CryptoUse();
    CryptoUse(const CryptoUse&) = delete;
    CryptoUse& operator=(const CryptoUse&) = delete;
};

} // namespace kwfxzip
