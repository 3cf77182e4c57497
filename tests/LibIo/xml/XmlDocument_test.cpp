#include "wvk/XmlDocumentImpl.h"

#include <gtest/gtest.h>

TEST(XmlDocument, Smoke) {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    EXPECT_NE(doc->createRootElement("a", 3, "urn:x"), nullptr);
}
