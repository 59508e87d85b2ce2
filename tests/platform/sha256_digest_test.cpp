// The content digest of the duplicate check against the published SHA-256 test vectors,
// on real files (one far larger than a read block), and a file that is not there.
#include <gtest/gtest.h>

#include "client/core/errors.h"
#include "platform/sodium_digest.h"
#include "tests/support/test_support.h"

using namespace orufax;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

// Every case overwrites the same file name, so each digest depends only on that case's bytes. The
// million-byte case spans many read blocks.
TEST(Sha256FileDigest, PublishedVectorsOnRealFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* sha256;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a's, over many read blocks", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    net::Sha256FileDigest digest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "WP_151016143025.csv", c.bytes);
        EXPECT_EQ(digest.OfFile(dir / "WP_151016143025.csv"), c.sha256);
    }
}

// A missing file must throw FileError with its name in the message, so a caller can say which file
// failed.
TEST(Sha256FileDigest, AFileThatCannotBeReadIsAFileErrorNamingIt) {
    TempDir dir;
    net::Sha256FileDigest digest;
    try {
        digest.OfFile(dir / "gone.csv");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.csv"), std::string::npos) << e.what();
    }
    // A directory cannot be read as a file either and must throw the same FileError rather than
    // hash to something.
    EXPECT_THROW(digest.OfFile(dir.path()), FileError);
}
