// Copies every entry of an archive into a new one encrypted with the given
// password: how the encrypted archives of the corpus are made from archives
// the tests write.
//   fuzz_reencrypt <in.kwfx> <out.kwfx> <password>

#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"
#include "KWStringArray.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <in.kwfx> <out.kwfx> <password>\n", argv[0]);
        return 2;
    }
    KWFxAccess in;
    KWFxAccess out;
    KWStringArray names;
    if (!in.Open(KWString(argv[1]), KW_ZIP_OPEN_READONLY) || !out.Open(KWString(argv[2]), KW_ZIP_CREATE) ||
        !out.SetPassword(KWString(argv[3])) || !in.FindFiles(KWString(L""), true, &names))
        return 1;
    for (int i = 0; i < names.GetNum(); ++i) {
        KWString name = names[i];
        name.ReplaceChar(L'/', L'\\');
        KWFxZipRawData raw;
        if (!in.ReadDataRaw(name, &raw) || !out.WriteDataRaw(name, raw.data(), raw.size(), false)) return 1;
    }
    return out.Close() ? 0 : 1;
}
