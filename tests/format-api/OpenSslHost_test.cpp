// OpenSSL as a program meets it, each case in a child that starts OpenSSL
// fresh (see OpenSslHost.cpp): a host whose OpenSSL lacks what encryption
// needs, and a file of static storage released at exit.

#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"

#include <gtest/gtest.h>

#include <string>

namespace open_ssl_host_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::File;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class OpenSslHost : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    TempDir m_dir;
};

// OpenSSL told to fetch only algorithms of a FIPS provider, which is not
// installed: every fetch fails. Plain archives work as before; the password
// forms fail, and the log says why (what OpenSSL lacks) once at initialize
// and again with each refusal.
TEST_F(OpenSslHost, MissingAlgorithmFailsOnlyThePasswordForms) {
    const std::string config = m_dir.write("openssl.cnf", "openssl_conf = openssl_init\n"
                                                          "[openssl_init]\n"
                                                          "alg_section = evp_properties\n"
                                                          "[evp_properties]\n"
                                                          "default_properties = fips=yes\n");
    const std::string encrypted = m_dir / "encrypted.kwfx";
    {
        PtrRef<File> file(new File);
        qen::kwfx::FileSettings settings;
        settings.password = "s3cret pw";
        ASSERT_TRUE(file->create(encrypted.c_str(), settings));
        ASSERT_TRUE(file->addUserTextFile("notes", "secret") && file->close());
    }
    int status = -1;
    const std::string log = formatapitest::run("OPENSSL_CONF='" + config + "' '" QEN_OPENSSL_HOST "' missing-crypto '" +
                                                   m_dir.path() + "' '" + encrypted + "'",
                                               &status);
    EXPECT_EQ(status, 0) << log;
    const std::string lacks = "OpenSSL lacks SHA1, AES-256-ECB, AES-256-CTR, HMAC, PBKDF2, a random generator";
    EXPECT_EQ(occurrences(log, "Archives with a password cannot be used: " + lacks + "."), 1u) << log;
    // Each password form, with the reason.
    EXPECT_EQ(occurrences(log, "Cannot use a password: " + lacks), 3u) << log;
    EXPECT_EQ(log.find("could not be set up"), std::string::npos) << log;
    EXPECT_FALSE(TempDir::exists(m_dir / "secret.kwfx"));
}

// A file of static storage holding a password session, released at exit
// without close, commits as a release in normal flow does: OpenSSL is still
// there for it (no exit clean-up of OpenSSL's runs before it).
TEST_F(OpenSslHost, StaticFileReleasedAtExitCommits) {
    const std::string path = m_dir / "static.kwfx";
    int status = -1;
    const std::string log = formatapitest::run("'" QEN_OPENSSL_HOST "' static-release '" + path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    // Nothing logged but the framework's report on a reference-counted
    // object that was not made with new.
    const std::string notMadeWithNew = "ERROR: ASSERT:  (m_refCount == -9999) 'Destructor being invoked directly on "
                                       "reference counted object.'\n        -file: RefCountedObject.cpp(21)\n";
    EXPECT_EQ(log, notMadeWithNew);

    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(path.c_str(), "s3cret pw"));
    ASSERT_EQ(file->databaseCount(), 1u);
    EXPECT_EQ(file->database(0)->blockCount(Block::ELEMENTS), 1u);
    EXPECT_NE(file->database(0)->blockByIndex(Block::NODES, 0).get(), nullptr);

    const std::string tested = formatapitest::run("7zz t '-ps3cret pw' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("Everything is Ok"), std::string::npos) << tested;
    const std::string listed = formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                                      "' -c 'import sys, zipfile\n"
                                                      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                                                      "print(i.filename, i.flag_bits & 1)' '" +
                                                      path + "'",
                                                  &status);
    EXPECT_EQ(status, 0) << listed;
    EXPECT_NE(listed.find("KWF.xml 1\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Database000/Nodes/Nodes0001.xml 1\n"), std::string::npos) << listed;
}

} // namespace
} // namespace open_ssl_host_test
