// Memory running out at each allocation in turn while an archive image is
// encoded to JPEG and decoded back: each run gives its result or
// std::bad_alloc, and leaves nothing of libjpeg's or its own behind.
// LeakSanitizer judges.

#include "AllocFailureInjector.h"
#include "KWOImage.h"
#include "KWOKWFxImageJpeg.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QEN_LEAK_CHECK_KNOWN 1
#endif

namespace kw_fx_image_jpeg_oomtest {
namespace {

TEST(ImageJpegMemory, EncodeAndDecodeLeaveNothingBehind) {
#ifndef QEN_LEAK_CHECK_KNOWN
    GTEST_SKIP() << "needs LeakSanitizer";
#else
    KWRGBImage image;
    ASSERT_TRUE(image.SetSize(24, 16, true));
    for (int i = 0; i < 24 * 16 * 3; ++i) image.GetData()[i] = static_cast<KWubyte>(i * 7);
    std::vector<unsigned char> stream;
    ASSERT_TRUE(KWFxImageJpeg::WriteToMemory(image, &stream));

    for (int direction = 0; direction < 2; ++direction) {
        for (long n = 1;; ++n) {
            std::vector<unsigned char> written;
            written.reserve(1 << 16);
            KWRGBImage read;
            bool ok = false;
            {
                allocfail::Scope scope(allocfail::ONCE, n);
                try {
                    ok = direction == 0 ? KWFxImageJpeg::WriteToMemory(image, &written)
                                        : KWFxImageJpeg::ReadFromMemory(&read, stream);
                } catch (const std::bad_alloc&) {}
                if (!allocfail::failed()) {
                    EXPECT_TRUE(ok);
                    break;
                }
            }
            if (direction == 1 && ok) {
                EXPECT_EQ(read.GetSize().width, 24);
            }
        }
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see LeakSanitizer's report above";
#endif
}

} // namespace
} // namespace kw_fx_image_jpeg_oomtest
