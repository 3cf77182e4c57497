// A program as an application writes it: only the public headers and the
// shared core library.
#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/CoreComponent.h"
#include "qen/FileSystem.h"
#include "qen/Image.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/Mat4d.h"
#include "qen/PropertySet.h"
#include "qen/Str.h"
#include "qen/Undefined.h"
#include "qen/Variant.h"
#include "qen/Vec3d.h"

#include <cstdio>

// Initialises the core library, then tries its version, string formatting, property sets and
// matrices in turn. Each check returns its own exit code, 1 to 6, so the status alone tells which
// one failed.
int main() {
    qen::InitializationOptions options;
    options.setFailedAssertAction(qen::InitializationOptions::CONTINUE);
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance) return 1;
    // One byte per part: 0x03, 0x0b and 0x00 are 3, 11 and 0, matching the string checked next.
    if (qen::Instance::version() != 0x30b00) return 2;
    if (qen::Instance::versionString() != qen::Str("3.11.0")) return 3;

    // Each arg fills the lowest marker left: "%2 and one" first, then "7 and one".
    qen::Str text = qen::Str("%2 and %1").arg(qen::Str("one")).arg(7);
    if (text != qen::Str("7 and one")) return 4;

    qen::PropertySetCollection collection;
    qen::PtrRef<qen::PropertySet> set(new qen::PropertySet(qen::Str("Camera")));
    set->setValue(qen::Str("Zoom"), qen::Variant(2.5));
    collection.addPropertySet(set.operator->());
    if (collection.count() != 1) return 5;

    qen::Mat4d m = qen::Mat4d::fromTranslation(qen::Vec3d(1, 2, 3));
    if (m.rowCol(0, 3) != 1 || m.rowCol(1, 3) != 2 || m.rowCol(2, 3) != 3) return 6;

    std::puts("consumer ok");
    return 0;
}
