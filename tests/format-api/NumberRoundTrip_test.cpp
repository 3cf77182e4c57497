/*
 * Writes numbers that are hard to keep in text into an archive, then opens it with a new File and
 * compares what comes back, bit for bit except for the matrix. The rows of kRows feed both sides:
 * the write helpers turn a row index into block ids, states and property sets, and the expect
 * helpers work out the same positions again, so the two halves must change together. The tests
 * vary the way there: a plain create, a decimal comma locale, a password, and an append to an
 * existing archive. They also want the captured log to stay empty.
 */
#include "DecimalCommaLocale.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/Mat4d.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace number_round_trip_test {
namespace {

using qen::Color3f;
using qen::Mat4d;
using qen::PropertySet;
using qen::PropertySetCollection;
using qen::PtrRef;
using qen::Variant;
using qen::Vec3d;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::ResultBlock;
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultValuesBlock;

// Each row: a double and a float a caller gives. Every row lost at least one
// of them when numbers were written with 6 or 15 digits, or a non-finite
// text was refused on reading.
struct Row {
    const char* what;
    double d;
    // Given apart from d, not derived from it: the row labelled 16777216 has 16777216.5 as its
    // double and 16777216 as its float, and converting a signalling double NaN to float would
    // quiet it.
    float f;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Builds a value from its exact bit pattern, which is how a NaN with a chosen payload is made
// here. The copy goes through memcpy because reading the word through a pointer of another type is
// undefined. The word must be as wide as T, hence the explicit uint64_t and uint32_t at the calls.
template <typename T, typename Word>
T fromBits(Word bits) {
    static_assert(sizeof(T) == sizeof(Word), "one word a value");
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A row's index is its key: row i becomes state i + 1, result block i + 1 and property sets 4 * i
// to 4 * i + 3. Rows can be added or moved freely, as both sides loop over this table. As an
// example of a loss, the float 16777216 in six digits is 1.67772e+07, which reads back as
// 16777200, and 1/3 cut to fifteen digits is no longer the same double.
const Row kRows[] = {
    {"largest", DBL_MAX, 3.4028233e38f},
    {"+inf", kInf, static_cast<float>(kInf)},
    {"-inf", -kInf, static_cast<float>(-kInf)},
    {"nan", kNan, static_cast<float>(kNan)},
    {"-nan", -kNan, static_cast<float>(-kNan)},
    // NaNs that carry more than the quiet bit: "nan" alone read back as another NaN.
    {"nan payload", fromBits<double>(uint64_t(0x7ff8000000000001)), fromBits<float>(uint32_t(0x7fc00001))},
    {"-nan payload", fromBits<double>(uint64_t(0xfff80000deadbeef)), fromBits<float>(uint32_t(0xffc0beef))},
    {"signalling nan", fromBits<double>(uint64_t(0x7ff0000000000001)), fromBits<float>(uint32_t(0x7f800001))},
    {"1/3", 1.0 / 3.0, 1.0f / 3.0f},
    {"0.1+0.2", 0.1 + 0.2, 0.1f + 0.2f},
    {"1.2345678", 1.2345678, 1.2345678f},
    {"16777216", 16777216.0 + 0.5, 16777216.0f},
    {"1234.5678", 1234.5678, 1234.5678f},
    {"123456792", 123456792.25, 123456792.0f},
    {"1.000001", 1.000001, 1.000001f},
    {"1.000002", 1.000002, 1.000002f},
    {"2.3456789", 2.3456789, 2.3456789f},
    {"tiny", 2.2250738585072019e-308, 1.1754945e-38f},
};
const size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Bit for bit, NaNs too.
template <typename T>
bool same(T a, T b) {
    // Comparing with == would fail for two identical NaNs and would accept 0.0 for -0.0. Both
    // arguments share the type T, so a float compared with a double does not compile instead of
    // being converted silently.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The value arguments appear twice in the expansion and are evaluated again when the check fails,
// so pass expressions without side effects.
#define EXPECT_SAME(expected, actual, what)                                                                            \
    EXPECT_TRUE(same(expected, actual)) << (what) << ": wrote " << (expected) << ", read " << (actual)

// The matrix keeps six decimals: what reads back is the value of that text.
const double kMatrixValues[] = {0.1, 123456.789012345, 1e308, -2.5e-7};

// "%f" in the C locale, read back.
double sixDecimals(double value) {
    // The longest text comes from -1e308: a sign, 309 digits, the point and six decimals make 317
    // characters, so 400 is enough. to_chars and from_chars ignore the locale, so the expected
    // value stays the same in the decimal comma test.
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    double back = 0.0;
    // to_chars writes no terminating zero, so the end of the text has to come from written.ptr.
    std::from_chars(text, written.ptr, back);
    return back;
}

// A colour takes components from 0 to 1 only: the row's float brought there.
float colour(float f) {
    // Infinity minus its floor would be NaN, which is outside the range, so non-finite rows share
    // one ordinary fraction.
    if (!std::isfinite(f)) return 0.1f + 0.2f;
    f = std::fabs(f);
    // Values above 1 keep their fraction only: 1234.5678f is stored as 1234.5677490234375 and
    // gives 0.5677490234375. Floats too large to have a fraction, such as 16777216, give 0.
    return f <= 1.0f ? f : f - std::floor(f);
}

Mat4d numberMatrix() {
    Mat4d matrix;
    // Each column holds one of the four values, and the lower two rows hold them negated. The sign
    // matters for the last column: -2.5e-7 is written as -0.000000 and its negation as 0.000000,
    // so zeros of both signs are covered.
    for (int i = 0; i < 16; ++i) matrix.setRowCol(i / 4, i % 4, kMatrixValues[i % 4] * (i < 8 ? 1 : -1));
    return matrix;
}

// Adds four sets for each row in a fixed order: mapper, overlay, camera, background.
// expectProperties finds them by position alone, at 4 * i + 0 to 3, so a set added or moved here
// needs the same change there. Between them they carry a double, a float, a Vec3d and a Color3f,
// both directly and inside an array.
PtrRef<PropertySetCollection> numberProperties() {
    PtrRef<PropertySetCollection> collection(new PropertySetCollection);
    for (const Row& row : kRows) {
        PtrRef<PropertySet> mapper(new PropertySet("color_mapper_filled_contours_uniform"));
        mapper->setValue("range_max", Variant(row.d));
        mapper->setValue("level_colors", Variant(std::vector<Variant>{Variant(row.d), Variant(row.f),
                                                                      Variant(Vec3d(row.d, -row.d, row.d)),
                                                                      Variant(Color3f(colour(row.f), 1.0f, 0.0f))}));
        collection->addPropertySet(mapper.get());
        PtrRef<PropertySet> overlay(new PropertySet("overlay_image"));
        overlay->setValue("global_alpha", Variant(row.f));
        collection->addPropertySet(overlay.get());
        PtrRef<PropertySet> camera(new PropertySet("camera"));
        camera->setValue("eye", Variant(Vec3d(row.d, row.d, -row.d)));
        collection->addPropertySet(camera.get());
        PtrRef<PropertySet> background(new PropertySet("background"));
        background->setValue("single_background_color", Variant(Color3f(0.5f, 0.0f, colour(row.f))));
        collection->addPropertySet(background.get());
    }
    return collection;
}

// A value of the given type, or a failure naming what is missing.
bool typed(const Variant& value, Variant::DataType type, const std::string& what) {
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The result lets the caller skip the getter for a value of the wrong type and go on with the
    // remaining rows.
    EXPECT_EQ(value.type(), type) << what << " is gone";
    return value.type() == type;
}

void expectProperties(const PropertySetCollection* collection) {
    ASSERT_NE(collection, nullptr);
    // Must hold before the loop, which indexes up to 4 * kRowCount - 1. A failed ASSERT leaves
    // only this function; the calling test carries on.
    ASSERT_EQ(collection->count(), 4 * kRowCount);
    for (size_t i = 0; i < kRowCount; ++i) {
        const Row& row = kRows[i];
        const std::string what = std::string("property ") + row.what;
        const PropertySet* mapper = collection->propertySet(4 * i);
        const Variant range = mapper->value("range_max");
        if (typed(range, Variant::DOUBLE, what + " Double")) {
            EXPECT_SAME(row.d, range.getDouble(), what + " Double");
        }
        const Variant array = mapper->value("level_colors");
        // With the wrong type this falls back to an empty vector, so the size check below reports
        // it and no item is indexed.
        const std::vector<Variant> items =
            typed(array, Variant::ARRAY, what + " Array") ? array.getArray() : std::vector<Variant>();
        EXPECT_EQ(items.size(), 4u) << what << " Array";
        if (items.size() == 4u) {
            EXPECT_SAME(row.d, items[0].getDouble(), what + " Double in an array");
            EXPECT_SAME(row.f, items[1].getFloat(), what + " Float in an array");
            // The y component was written as -row.d, so this also checks the sign, including the
            // sign bit of the NaN rows.
            EXPECT_SAME(-row.d, items[2].getVec3d().y(), what + " Vec3d in an array");
            EXPECT_SAME(colour(row.f), items[3].getColor3f().r(), what + " Color3f in an array");
        }
        const Variant alpha = collection->propertySet(4 * i + 1)->value("global_alpha");
        if (typed(alpha, Variant::FLOAT, what + " Float")) {
            EXPECT_SAME(row.f, alpha.getFloat(), what + " Float");
        }
        const Variant eye = collection->propertySet(4 * i + 2)->value("eye");
        if (typed(eye, Variant::VEC3D, what + " Vec3d")) {
            EXPECT_SAME(row.d, eye.getVec3d().x(), what + " Vec3d");
            EXPECT_SAME(-row.d, eye.getVec3d().z(), what + " Vec3d");
        }
        const Variant color = collection->propertySet(4 * i + 3)->value("single_background_color");
        if (typed(color, Variant::COLOR3F, what + " Color3f")) {
            EXPECT_SAME(colour(row.f), color.getColor3f().b(), what + " Color3f");
        }
    }
}

// The state info block (state i + 1 at row i), a result per row with its
// scale factor, and a transformation matrix.
void writeNumberBlocks(Database* database) {
    // Used both for a new database and for one read back in an append. In the append the archive
    // already has a state info block with a single state, and expectNumberBlocks later wants
    // exactly kRowCount states, so the block written here has to take the place of the old one.
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    for (size_t i = 0; i < kRowCount; ++i)
        EXPECT_TRUE(states->addStateInfo(static_cast<int>(i) + 1, "", kRows[i].f, StateInfoBlock::TIME));
    EXPECT_TRUE(database->writeBlock(states.get()));
    for (size_t i = 0; i < kRowCount; ++i) {
        PtrRef<ResultBlock> result(
            new ResultBlock(static_cast<int>(i) + 1, ResultBlock::DISPLACEMENT, ResultBlock::NODE_MAPPING));
        result->setResultId(static_cast<int>(i) + 1);
        result->setDefaultDisplacementScaleFactor(kRows[i].f);
        EXPECT_TRUE(result->addResultValuesBlock(static_cast<int>(i) + 1, 1));
        EXPECT_TRUE(database->writeBlock(result.get()));
    }
    PtrRef<TransformationResultValuesBlock> matrix(new TransformationResultValuesBlock(1));
    EXPECT_TRUE(matrix->setMapToBlockId(1, Block::ELEMENTS));
    matrix->setMatrix(numberMatrix());
    EXPECT_TRUE(database->writeBlock(matrix.get()));
}

void expectNumberBlocks(Database* database) {
    ASSERT_NE(database, nullptr);
    PtrRef<Block> block = database->blockById(Block::STATEINFO, 1);
    // The cast gives null both for a missing block and for one of another type, so the ASSERT
    // after it covers both. The PtrRef stays a named local because the raw pointer refers to the
    // object it holds.
    const StateInfoBlock* states = dynamic_cast<const StateInfoBlock*>(block.get());
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->stateCount(), kRowCount);
    for (size_t i = 0; i < kRowCount; ++i) {
        EXPECT_SAME(kRows[i].f, states->stateReferenceValue(i), std::string("state ") + kRows[i].what);
        PtrRef<Block> read = database->blockById(Block::RESULT, static_cast<int>(i) + 1);
        const ResultBlock* result = dynamic_cast<const ResultBlock*>(read.get());
        ASSERT_NE(result, nullptr) << i;
        EXPECT_SAME(kRows[i].f, result->defaultDisplacementScaleFactor(), std::string("scale ") + kRows[i].what);
    }
    PtrRef<Block> read = database->blockById(Block::TRANSFORMATIONRESULTVALUES, 1);
    const TransformationResultValuesBlock* matrix = dynamic_cast<const TransformationResultValuesBlock*>(read.get());
    ASSERT_NE(matrix, nullptr);
    // Built afresh rather than kept from the writing side; numberMatrix gives the same values each
    // time. Only the expected side goes through sixDecimals: 123456.789012345 becomes
    // 123456.789012, and the matrix read must match that exactly.
    const Mat4d written = numberMatrix();
    const Mat4d got = matrix->matrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_SAME(sixDecimals(written.rowCol(i / 4, i % 4)), got.rowCol(i / 4, i % 4), "matrix " + std::to_string(i));
}

// Kept apart from writeNumberBlocks so that the append test can write the geometry in its first
// session and the numbers in its second.
void writeGeometry(Database* database) {
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    EXPECT_TRUE(geometry->addElementBlock(0, 2, 7));
    EXPECT_TRUE(database->writeBlock(geometry.get()));
}

class NumberRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    std::string path(const std::string& name) const { return m_dir.file(name); }

    // Writes every number in a create (with a password when one is given).
    void writeAll(const std::string& archive, const std::string& password) {
        PtrRef<File> file(new File);
        FileSettings settings;
        settings.password = password.c_str();
        // A failure here returns from writeAll only. The test then still runs expectAll.
        ASSERT_TRUE(file->create(archive.c_str(), settings));
        PtrRef<Database> database(new Database(file.get(), "Numbers", 0));
        writeNumberBlocks(database.get());
        writeGeometry(database.get());
        PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
        EXPECT_TRUE(view->setProperties(numberProperties().get()));
        EXPECT_TRUE(file->close());
    }

    void expectAll(const std::string& archive, const std::string& password) {
        // A new File, so the values compared come from the archive and not from the objects that
        // wrote it.
        PtrRef<File> file(new File);
        ASSERT_TRUE(password.empty() ? file->open(archive.c_str()) : file->open(archive.c_str(), password.c_str()));
        ASSERT_EQ(file->databaseCount(), 1u);
        expectNumberBlocks(file->database(0));
        ASSERT_EQ(file->fileCaseCount(), 1u);
        expectProperties(file->fileCase(0)->properties());
    }

    TempDir m_dir;
};

TEST_F(NumberRoundTripTest, CreateThenOpen) {
    formatapitest::LogCapture log;
    writeAll(path("numbers.kwfx"), "");
    expectAll(path("numbers.kwfx"), "");
    // An empty log is part of the result: a message logged while writing or reading a non-finite
    // number fails the test even if the value survives.
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

// A host whose locale writes a decimal comma.
TEST_F(NumberRoundTripTest, CreateThenOpenUnderADecimalCommaLocale) {
    DecimalCommaLocale german;
    // Checks that the locale is really in force; without a decimal comma this test would only
    // repeat CreateThenOpen. The locale object lives to the end of the test, so it covers the
    // reading as well as the writing.
    ASSERT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5");
    formatapitest::LogCapture log;
    writeAll(path("numbers-de.kwfx"), "");
    expectAll(path("numbers-de.kwfx"), "");
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_F(NumberRoundTripTest, PasswordArchive) {
    formatapitest::LogCapture log;
    writeAll(path("numbers-aes.kwfx"), "pw");
    expectAll(path("numbers-aes.kwfx"), "pw");
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

// The states added and a read case's properties changed in an append.
TEST_F(NumberRoundTripTest, AppendAddingStatesAndChangingProperties) {
    formatapitest::LogCapture log;
    const std::string archive = path("numbers-append.kwfx");
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "Numbers", 0));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        // The first session stores values that the final check would reject: a state value of 0,
        // where row 0 expects 3.4028233e38, and a single camera set, where four sets per row are
        // expected. Anything left over from it therefore shows up as a failure.
        EXPECT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(database->writeBlock(states.get()));
        writeGeometry(database.get());
        PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
        PtrRef<PropertySetCollection> first(new PropertySetCollection);
        PtrRef<PropertySet> camera(new PropertySet("camera"));
        camera->setValue("eye", Variant(Vec3d(1, 2, 3)));
        first->addPropertySet(camera.get());
        EXPECT_TRUE(view->setProperties(first.get()));
        EXPECT_TRUE(file->close());
    }
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        // The counts are checked before index 0 is used. expectAll asks for one database and one
        // case again at the end, so the append has to change the existing ones and not add others.
        ASSERT_EQ(file->databaseCount(), 1u);
        writeNumberBlocks(file->database(0));
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_TRUE(file->fileCase(0)->setProperties(numberProperties().get()));
        EXPECT_TRUE(file->close());
    }
    expectAll(archive, "");
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

} // namespace
} // namespace number_round_trip_test
