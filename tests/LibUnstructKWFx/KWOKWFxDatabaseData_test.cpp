/*
 * Checks how a database stores arrays of numbers as archive entries and gets them back, as text
 * and as raw bytes. The fixture creates a fresh database in a temporary archive; a test then
 * writes an array, compares the bytes of the entry, and reads it back with the item count it
 * expects. Writers take a bare name and add ".txt" or ".dat" by the ASCII flag, while readers take
 * the full name and go by its extension. The captured log is shared by the whole test and emptied
 * by take(), so messages must be taken in the order the calls produce them.
 */
#include "KWOKWFxDatabase.h"

#include "DecimalCommaLocale.h"
#include "KWFloatArray.h"
#include "KWFxTestSupport.h"
#include "KWIntArray.h"
#include "KWOKWFxAccess.h"
#include "KWUbyteArray.h"
#include "KWVectorFloatArray.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kwokw_fx_database_data_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;
using wvk::ref;
using wvk::XmlDocument;
using wvk::XmlElement;

// The text passes through c_str() and so ends at the first zero byte. That suits names; entry
// contents with zero bytes go through put(), which passes a length.
KWString K(const std::string& s) {
    return KWString(s.c_str());
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Gives "name=value" strings in the order the element delivers them, so one comparison covers
// names, values, their order and the absence of further attributes.
std::vector<std::string> attributes(const XmlElement* element) {
    std::vector<wvk::String> names, values;
    element->getAttributes(&names, &values);
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out.push_back(names[i].toStdString() + "=" + values[i].toStdString());
    return out;
}

template <class Array>
Array arrayOf(std::initializer_list<typename Array::ValueType> values) {
    // The array type cannot be deduced from a braced list, so callers name it. Whole constants
    // such as 6 are accepted for float arrays because a constant that float holds exactly is no
    // narrowing.
    Array array;
    for (const auto& v : values) array.Add(v);
    return array;
}

// A created database (folder Database001) in an archive open for writing.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        // The main document has to exist before Create(), which registers the database in it. The
        // final take() drops what the setup logged, so a test starts with an empty log.
        ref<XmlDocument> main = access.CreateMainDocument(K("App"), K("V"), 1, nullptr);
        ASSERT_TRUE(access.WriteXmlFile(K("KWF.xml"), *main, false));
        ASSERT_TRUE(db.Create(K("Model"), 1, K("src"), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
        log.take();
    }
    // The bytes of an entry of the database folder.
    std::string entry(const std::string& name) {
        KWFxZipRawData raw;
        // An entry that exists but is empty gives "", so the marker tells the two apart. The
        // failed read also logs a line, which the test has to expect.
        if (!access.ReadDataRaw(K("Database001\\" + name), &raw)) return "<missing>";
        return std::string(static_cast<const char*>(raw.data()), raw.size());
    }
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(
            access.WriteDataRaw(K("Database001\\" + name), text.data(), static_cast<KWuint>(text.size()), true));
    }

    // Declaration order matters: path is built from dir, and db keeps the address of access.
    // Destruction runs backwards, so the database goes before the archive object, and that before
    // the folder.
    TempDir dir;
    std::string path = dir / "data.kwfx";
    LogCapture log;
    KWFxAccess access;
    KWFxDatabase db{&access};
};

// Each float in the shortest text that reads back as itself, bit for bit.
TEST_F(DataFiles, AsciiFloatsReadBackExactlyAndUndefinedFromTheLimitUp) {
    db.SetAsciiDataFiles(true);
    // Indexes 7 to 10 hold the values that count as undefined: 2.99e38, FLT_MAX, infinity and NaN.
    // The last value, 2.9899998e38, lies just under the limit and must stay a number.
    const KWFloatArray values =
        arrayOf<KWFloatArray>({1.5f, 0.1f, 1e-7f, 123456789.0f, -0.0f, -2.5f, 2.98e38f, 2.99e38f, FLT_MAX, kInf, kNaN,
                               -kInf, 1234.5678f, 1.000001f, 16777216.0f, 1e-45f, -FLT_MIN, 2.9899998e38f});
    ASSERT_TRUE(db.WriteDataFloat(K("f"), values));
    // Negative infinity is written as a number because only the upper side has a limit. 123456789
    // shows as 123456792 since floats of that size are 8 apart, and 1234.5678f needs only the
    // digits 1234.5677 to be read back as the same float.
    EXPECT_EQ(entry("f.txt"), "1.5\n0.1\n1e-07\n123456792\n-0\n-2.5\n2.98e+38\nUNDEF\nUNDEF\nUNDEF\nUNDEF\n-inf\n"
                              "1234.5677\n1.000001\n16777216\n1e-45\n-1.1754944e-38\n2.9899998e+38\n");

    KWFloatArray back;
    ASSERT_TRUE(db.ReadDataFloat(K("f.txt"), &back, values.GetNum()));
    ASSERT_EQ(back.GetNum(), values.GetNum());
    for (int i = 0; i < values.GetNum(); ++i) {
        // What counts as undefined reads back as the undefined value.
        const float expected = (7 <= i && i <= 10) ? FLT_MAX : values[i];
        // Bytes are compared because == would take -0 and 0 for equal, and the sign of the zero at
        // index 4 has to survive the text form.
        EXPECT_EQ(std::memcmp(&back[i], &expected, sizeof(float)), 0) << i << ": " << back[i];
    }
    EXPECT_EQ(log.take(), Lines());
}

// A NaN in an ASCII file keeps its sign only: its payload, and whether it
// signals, are not written. Binary files keep every bit.
TEST_F(DataFiles, AsciiNaNsKeepTheirSignOnlyBinaryNaNsEveryBit) {
    // Copying the bytes gives a float with exactly these bits; a numeric conversion from the
    // integer would give a large ordinary number instead.
    auto nan = [](uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    auto bitsOf = [](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    // In order: a plain quiet NaN, one with a payload, a negative one with a payload, and a
    // positive and a negative signalling one, whose top mantissa bit is clear. As text, 0xffc0beef
    // becomes "-nan" and comes back as 0xffc00000.
    const uint32_t given[] = {0x7fc00000u, 0x7fc00001u, 0xffc0beefu, 0x7f800001u, 0xff800001u};
    const uint32_t asAscii[] = {0x7fc00000u, 0x7fc00000u, 0xffc00000u, 0x7fc00000u, 0xffc00000u};
    KWVectorFloatArray vectors;
    // The NaNs travel in vectors because a lone float NaN would be written as UNDEF in the text
    // form, and neither its sign nor its bits could be seen afterwards.
    for (uint32_t bits : given) vectors.Add(KWVectorFloat(nan(bits), 0.0f, 1.0f));
    for (bool ascii : {true, false}) {
        db.SetAsciiDataFiles(ascii);
        const std::string name = ascii ? "nan.txt" : "nan.dat";
        ASSERT_TRUE(db.WriteDataVector(K("nan"), vectors));
        if (ascii) {
            EXPECT_EQ(entry(name), "nan 0 1\nnan 0 1\n-nan 0 1\nnan 0 1\n-nan 0 1\n");
        }
        KWVectorFloatArray back;
        ASSERT_TRUE(db.ReadDataVector(K(name), &back, 5));
        ASSERT_EQ(back.GetNum(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(bitsOf(back[i].x), ascii ? asAscii[i] : given[i]) << name << " " << i;
    }
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(DataFiles, AsciiVectorsAreUndefinedOnlyAboveTheLimitAndTensorsAlsoForNaN) {
    db.SetAsciiDataFiles(true);
    // One component over the limit makes the whole vector undefined, so (0, FLT_MAX, 0) becomes a
    // single UNDEF and reads back as three times FLT_MAX. The test is strictly greater: 2.99e38
    // itself stays a number here, though a lone float of that value is undefined.
    KWVectorFloatArray vectors;
    vectors.Add(KWVectorFloat(1.0f, -2.5f, 3e-5f));
    vectors.Add(KWVectorFloat(0.0f, FLT_MAX, 0.0f));
    vectors.Add(KWVectorFloat(kNaN, 0.0f, 1.0f));
    vectors.Add(KWVectorFloat(2.99e38f, 0.0f, 0.0f));
    ASSERT_TRUE(db.WriteDataVector(K("v"), vectors));
    EXPECT_EQ(entry("v.txt"), "1 -2.5 3e-05\nUNDEF\nnan 0 1\n2.99e+38 0 0\n");
    KWVectorFloatArray back;
    ASSERT_TRUE(db.ReadDataVector(K("v.txt"), &back, 4));
    EXPECT_TRUE(back[0] == KWVectorFloat(1.0f, -2.5f, 3e-5f));
    EXPECT_TRUE(back[1] == KWVectorFloat(FLT_MAX, FLT_MAX, FLT_MAX));
    // NaN compares unequal even to itself, so operator== on the vector could not confirm this one.
    EXPECT_TRUE(std::isnan(back[2].x));
    EXPECT_EQ(back[3].x, 2.99e38f);

    // Four tensors of six values. The second ends in NaN and the third in 2.99e38, and either
    // value alone makes its tensor undefined, so here the limit itself counts.
    const KWFloatArray tensors =
        arrayOf<KWFloatArray>({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, kNaN, 0, 0, 0, 0, 0, 2.99e38f, -1, 0.5f, 0, 0, 0, 0});
    ASSERT_TRUE(db.WriteDataTensor(K("t"), tensors));
    EXPECT_EQ(entry("t.txt"), "1 2 3 4 5 6\nUNDEF\nUNDEF\n-1 0.5 0 0 0 0\n");
    KWFloatArray tensorsBack;
    // The count is in tensors, not floats: 4 announced tensors fill 24 array elements. Elements 6
    // to 17 belong to the two undefined ones.
    ASSERT_TRUE(db.ReadDataTensor(K("t.txt"), &tensorsBack, 4));
    ASSERT_EQ(tensorsBack.GetNum(), 24);
    for (int i = 6; i < 18; ++i) EXPECT_EQ(tensorsBack[i], FLT_MAX) << i;
    EXPECT_EQ(tensorsBack[19], 0.5f);

    EXPECT_FALSE(db.ReadDataTensor(K("t.txt"), &tensorsBack, 5));
    EXPECT_EQ(log.take(),
              Lines{"Number of specified tensors (5) does not match number of tensors (4) in 'Database001\\t.txt'"});
    // Half a tensor can be neither written nor read back.
    EXPECT_FALSE(db.WriteDataTensor(K("t7"), arrayOf<KWFloatArray>({1, 2, 3, 4, 5, 6, 7})));
    EXPECT_EQ(log.take(), Lines{"Number of tensor values (7) is not a multiple of 6."});
}

TEST_F(DataFiles, AsciiIntegerLinesAndTheirLimit) {
    db.SetAsciiDataFiles(true);
    const KWIntArray values = arrayOf<KWIntArray>({1, 2, 3, 4, 5});
    struct Case {
        KWuint perLine;
        const char* text;
    };
    // Full groups go on one line with a space after each number, and what remains goes one number
    // to a line. With 2 per line, five values give two pairs and a single 5; with 6 per line no
    // group fills up, so all five stand alone. 0 and 1 both mean one per line, without the
    // trailing space.
    for (const Case& c : {Case{2, "1 2 \n3 4 \n5\n"}, Case{0, "1\n2\n3\n4\n5\n"}, Case{1, "1\n2\n3\n4\n5\n"},
                          Case{5, "1 2 3 4 5 \n"}, Case{6, "1\n2\n3\n4\n5\n"}}) {
        const std::string name = "i" + std::to_string(c.perLine);
        ASSERT_TRUE(db.WriteDataInt(K(name), values, c.perLine));
        EXPECT_EQ(entry(name + ".txt"), c.text) << c.perLine;
        KWIntArray back;
        ASSERT_TRUE(db.ReadDataInt(K(name + ".txt"), &back, 5));
        EXPECT_TRUE(back == values);
    }
    const KWIntArray extremes = arrayOf<KWIntArray>({INT_MIN, -1, 0, INT_MAX});
    // Twenty per line is still accepted, even with just four values to write; the limit is on the
    // requested width, not on the number of values.
    ASSERT_TRUE(db.WriteDataInt(K("x"), extremes, 20));
    ASSERT_TRUE(db.WriteDataInt(K("y"), extremes, 3));
    EXPECT_EQ(entry("y.txt"), "-2147483648 -1 0 \n2147483647\n");
    KWIntArray back;
    ASSERT_TRUE(db.ReadDataInt(K("y.txt"), &back, 4));
    EXPECT_TRUE(back == extremes);

    // The width is checked before an entry is created, so the refused call leaves nothing behind.
    // The second expected message comes from entry() looking for the file.
    EXPECT_FALSE(db.WriteDataInt(K("z"), values, 21));
    EXPECT_EQ(entry("z.txt"), "<missing>");
    EXPECT_EQ(log.take(), Lines({"Max number of items per line is 20, 21 were requested",
                                 "Unable to read raw data from 'Database001\\z.txt', file not found."}));
}

TEST_F(DataFiles, IntegerReaderTakesTwentyPerLineAndNamesABadLine) {
    std::string line;
    // The first line holds 25 numbers. The reader keeps 20, drops 21 to 25 without an error of its
    // own, and goes on with 26 on the next line, which makes 21 items. Only the comparison with
    // the announced 26 fails, and the values read stay in the array.
    for (int i = 1; i <= 25; ++i) line += std::to_string(i) + " ";
    put("many.txt", line + "\n26\n");
    KWIntArray values;
    EXPECT_FALSE(db.ReadDataInt(K("many.txt"), &values, 26));
    EXPECT_EQ(values.GetNum(), 21);
    EXPECT_EQ(values[19], 20);
    EXPECT_EQ(values[20], 26);
    EXPECT_EQ(log.take(),
              Lines{"Number of specified items (26) does not match number of items (21) in 'Database001\\many.txt'"});

    // Lines may end with CR LF, and the last one needs no line feed.
    put("crlf.TXT", "7 8\r\n9");
    ASSERT_TRUE(db.ReadDataInt(K("crlf.TXT"), &values, 3));
    EXPECT_TRUE(values == arrayOf<KWIntArray>({7, 8, 9}));

    // The earlier contents 7, 8, 9 are gone and only the 1 before the bad line is left, so a
    // caller must not use the array after a failure.
    put("bad.txt", "1\nabc 2\n3\n");
    EXPECT_FALSE(db.ReadDataInt(K("bad.txt"), &values, 3));
    EXPECT_TRUE(values == arrayOf<KWIntArray>({1})) << "what was read stays";
    // The announced single item has been read by then, yet the blank second line fails: the reader
    // works through to the end of the entry instead of stopping at the count.
    put("blank.txt", "1\n\n");
    EXPECT_FALSE(db.ReadDataInt(K("blank.txt"), &values, 1));
    EXPECT_EQ(log.take(), Lines({"Could not read integer values 'abc 2' from file 'Database001\\bad.txt'",
                                 "Could not read integer values '' from file 'Database001\\blank.txt'"}));
}

TEST_F(DataFiles, ReadersQuoteTheFailingTextCutToTheirLength) {
    put("f.txt", "1.5\nUNDEF\nbad value here, and more\n");
    // The second line is one number short. The number of lines equals the announced 6, so the
    // failure comes from that line and not from the count; the missing number is not borrowed from
    // the next line.
    const std::string vectorText = "1 2 3\n4 5\n6 7 8\n9 10 11\n12 13 14\n15 16 17 18 19 20 21 22 23 24\n";
    put("v.txt", vectorText);
    put("t.txt", "1 2 3 4 5\n");
    put("b.txt", "1\nxyzzy\n");
    put("end.txt", "1\nzz");
    KWFloatArray floats;
    KWVectorFloatArray vectors;
    KWUbyteArray bytes;
    EXPECT_FALSE(db.ReadDataFloat(K("f.txt"), &floats, 3));
    // UNDEF counts as a value that was read, so two floats precede the failing text.
    EXPECT_EQ(floats.GetNum(), 2);
    EXPECT_FALSE(db.ReadDataVector(K("v.txt"), &vectors, 6));
    EXPECT_FALSE(db.ReadDataTensor(K("t.txt"), &floats, 1));
    EXPECT_FALSE(db.ReadData(K("b.txt"), &bytes, 2));
    EXPECT_FALSE(db.ReadData(K("end.txt"), &bytes, 2));
    // Each reader quotes from the start of the failing item and cuts at its own length: 15
    // characters for a float, 45 for a vector, 4 for a byte. Text that ends sooner, such as "zz",
    // is quoted as far as it goes. Line feeds are quoted as they are.
    EXPECT_EQ(log.take(),
              Lines({"Could not read one float value in file 'Database001\\f.txt' (text: bad value here, ...)",
                     "Could not read three float values in file 'Database001\\v.txt' (text: " +
                         vectorText.substr(6, 45) + " ...)",
                     "Could not read six float values in file 'Database001\\t.txt' (text: 1 2 3 4 5\n ...)",
                     "Could not read one unsigned byte value in file 'Database001\\b.txt' (text: xyzz ...)",
                     "Could not read one unsigned byte value in file 'Database001\\end.txt' (text: zz ...)"}));
}

TEST_F(DataFiles, BytesRoundTripAndOutOfRangeValuesFail) {
    for (bool ascii : {true, false}) {
        db.SetAsciiDataFiles(ascii);
        const std::string name = ascii ? "b1" : "b2";
        const KWUbyteArray values = arrayOf<KWUbyteArray>({0, 255, 7});
        ASSERT_TRUE(db.WriteData(K(name), values));
        // The binary text needs its explicit length of 3, since its first byte is zero and would
        // otherwise end the string at once.
        EXPECT_EQ(entry(name + (ascii ? ".txt" : ".dat")), ascii ? "0\n255\n7\n" : std::string("\0\xff\x07", 3));
        KWUbyteArray back;
        ASSERT_TRUE(db.ReadData(db.GetDataFileName(K(name)), &back, 3));
        EXPECT_TRUE(back == values);
    }
    // The index in the message counts values from 0: in "lo.txt" the 3 is accepted and the -1
    // after it is index 1.
    put("hi.txt", "256\n");
    put("lo.txt", "3\n-1\n");
    KWUbyteArray bytes;
    EXPECT_FALSE(db.ReadData(K("hi.txt"), &bytes, 1));
    EXPECT_FALSE(db.ReadData(K("lo.txt"), &bytes, 2));
    EXPECT_EQ(log.take(), Lines({"Found value 256 (index 0) outside unsigned byte range.",
                                 "Found value -1 (index 1) outside unsigned byte range."}));
}

TEST_F(DataFiles, BinaryFilesHoldTheRawLittleEndianValues) {
    const KWIntArray ints = arrayOf<KWIntArray>({1, -2, 0x01020304});
    const KWFloatArray floats = arrayOf<KWFloatArray>({1.0f, FLT_MAX, kNaN});
    KWVectorFloatArray vectors;
    vectors.Add(KWVectorFloat(1.0f, 2.0f, FLT_MAX));
    ASSERT_TRUE(db.WriteDataInt(K("i"), ints, 5));
    ASSERT_TRUE(db.WriteDataFloat(K("f"), floats));
    ASSERT_TRUE(db.WriteDataVector(K("v"), vectors));
    ASSERT_TRUE(db.WriteDataTensor(K("t"), arrayOf<KWFloatArray>({1, 2, 3, 4, 5, 6})));
    // Four bytes per value, lowest byte first and no header: -2 is fe ff ff ff, and 0x01020304 is
    // stored as 04 03 02 01. The width of 5 passed to the writer leaves no trace in this form.
    EXPECT_EQ(entry("i.dat"), std::string("\x01\0\0\0\xfe\xff\xff\xff\x04\x03\x02\x01", 12));
    EXPECT_EQ(entry("f.dat").size(), 12u);
    // 1.0f has the bits 0x3f800000 and 2.0f has 0x40000000, which gives these eight bytes.
    EXPECT_EQ(entry("v.dat").substr(0, 8), std::string("\0\0\x80\x3f\0\0\0\x40", 8));
    EXPECT_EQ(entry("t.dat").size(), 24u);

    KWIntArray intsBack;
    KWFloatArray floatsBack;
    KWVectorFloatArray vectorsBack;
    KWFloatArray tensorsBack;
    ASSERT_TRUE(db.ReadDataInt(K("i.dat"), &intsBack, 3));
    ASSERT_TRUE(db.ReadDataFloat(K("f.dat"), &floatsBack, 3));
    ASSERT_TRUE(db.ReadDataVector(K("v.dat"), &vectorsBack, 1));
    ASSERT_TRUE(db.ReadDataTensor(K("t.dat"), &tensorsBack, 1));
    EXPECT_TRUE(intsBack == ints);
    // The raw form keeps FLT_MAX and NaN apart, whereas the text form turns both into UNDEF.
    EXPECT_EQ(floatsBack[1], FLT_MAX);
    EXPECT_TRUE(std::isnan(floatsBack[2]));
    EXPECT_TRUE(vectorsBack[0] == vectors[0]);
    EXPECT_EQ(tensorsBack[5], 6.0f);

    // With no stored count, the number of items follows from the size: 12 bytes are 3 integers, so
    // 4 is refused.
    EXPECT_FALSE(db.ReadDataInt(K("i.dat"), &intsBack, 4));
    EXPECT_EQ(log.take(),
              Lines{"Number of specified items (4) does not match number of items (3) in 'Database001\\i.dat'"});
}

TEST_F(DataFiles, TheExtensionDecidesTheFormNotTheFlag) {
    // The flag says binary throughout, so the first file is read as text purely because of its
    // name. Case does not matter, a name without an extension is binary, and in "dotted.txt.dat"
    // the last extension counts.
    db.SetAsciiDataFiles(false);
    put("upper.TxT", "5\n6\n");
    put("noext", std::string("\x05\0\0\0", 4));
    put("dotted.txt.dat", std::string("\x06\0\0\0", 4));
    KWIntArray values;
    ASSERT_TRUE(db.ReadDataInt(K("upper.TxT"), &values, 2));
    EXPECT_TRUE(values == arrayOf<KWIntArray>({5, 6}));
    ASSERT_TRUE(db.ReadDataInt(K("noext"), &values, 1));
    EXPECT_TRUE(values == arrayOf<KWIntArray>({5}));
    ASSERT_TRUE(db.ReadDataInt(K("dotted.txt.dat"), &values, 1));
    EXPECT_TRUE(values == arrayOf<KWIntArray>({6}));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(DataFiles, EmptyArraysReadBackInBothForms) {
    for (bool ascii : {true, false}) {
        db.SetAsciiDataFiles(ascii);
        const std::string name = ascii ? "e1" : "e2";
        ASSERT_TRUE(db.WriteDataInt(K(name), KWIntArray(), 3));
        ASSERT_TRUE(db.WriteDataFloat(K(name + "f"), KWFloatArray()));
        ASSERT_TRUE(db.WriteDataVector(K(name + "v"), KWVectorFloatArray()));
        // An empty array still creates an entry, of size zero; entry() would give "<missing>" if
        // it had been left out.
        EXPECT_EQ(entry(db.GetDataFileName(K(name)).ToWvkString().toStdString()), "");
        // The arrays start with an item so that the zero counts below prove that a successful read
        // of nothing empties them.
        KWIntArray ints = arrayOf<KWIntArray>({9});
        KWFloatArray floats = arrayOf<KWFloatArray>({9});
        KWVectorFloatArray vectors;
        EXPECT_TRUE(db.ReadDataInt(db.GetDataFileName(K(name)), &ints, 0));
        EXPECT_TRUE(db.ReadDataFloat(db.GetDataFileName(K(name + "f")), &floats, 0));
        EXPECT_TRUE(db.ReadDataVector(db.GetDataFileName(K(name + "v")), &vectors, 0));
        EXPECT_EQ(ints.GetNum(), 0);
        EXPECT_EQ(floats.GetNum(), 0);
        EXPECT_EQ(vectors.GetNum(), 0);
    }
    EXPECT_EQ(log.take(), Lines());
    // An empty entry holds no item that was announced.
    KWIntArray ints;
    KWFloatArray floats;
    KWUbyteArray bytes;
    EXPECT_FALSE(db.ReadDataInt(K("e1.txt"), &ints, 1));
    EXPECT_FALSE(db.ReadDataTensor(K("e1.txt"), &floats, 1));
    EXPECT_FALSE(db.ReadData(K("e1.txt"), &bytes, 1));
    EXPECT_EQ(log.take(), Lines({"Could not read ASCII int data", "Could not read ASCII vector data",
                                 "Could not read ASCII unsigned byte data"}));
}

TEST_F(DataFiles, CraftedCountsAreMismatchesWithoutLargeAllocations) {
    put("two.txt", "1\n2\n");
    put("two.dat", std::string("\x01\0\0\0\x02\0\0\0", 8));
    for (const char* name : {"two.txt", "two.dat"}) {
        // The count comes from the caller and may be absurd. Six times INT_MAX floats for the
        // tensors does not even fit in an int, so the count must not size an array before it is
        // compared with the entry.
        for (int numItems : {-1, INT_MAX}) {
            KWIntArray ints;
            KWFloatArray floats;
            KWVectorFloatArray vectors;
            KWUbyteArray bytes;
            EXPECT_FALSE(db.ReadDataInt(K(name), &ints, numItems));
            EXPECT_FALSE(db.ReadDataFloat(K(name), &floats, numItems));
            EXPECT_FALSE(db.ReadDataTensor(K(name), &floats, numItems));
            EXPECT_FALSE(db.ReadData(K(name), &bytes, numItems));
            // Both entries are at most 8 bytes long. These bounds hold only if space is reserved
            // by what the entry contains.
            EXPECT_LE(ints.GetCapacity(), 8) << name;
            EXPECT_LE(floats.GetCapacity(), 16) << name;
            EXPECT_LE(bytes.GetCapacity(), 8) << name;
            const std::vector<std::string> messages = log.take();
            ASSERT_EQ(messages.size(), 4u);
            // Only the integer reader's message is compared in full; the other readers find a
            // different number of items in the same bytes or fail on the text, but each logs
            // exactly one line.
            EXPECT_EQ(messages[0], "Number of specified items (" + std::to_string(numItems) +
                                       ") does not match number of items (2) in 'Database001\\" + name + "'");
        }
    }
    // Vectors need three numbers on a line, so they get an entry of their own.
    put("vec.txt", "1 2 3\n");
    KWVectorFloatArray vectors;
    EXPECT_FALSE(db.ReadDataVector(K("vec.txt"), &vectors, INT_MAX));
    EXPECT_LE(vectors.GetCapacity(), 8);
}

TEST_F(DataFiles, MissingEntriesAndRefusedWritesReportTheirKind) {
    KWIntArray ints;
    KWFloatArray floats;
    // A missing entry gives two messages, the first from the archive and the second from the
    // reader, which names the form and the value type.
    EXPECT_FALSE(db.ReadDataInt(K("none.txt"), &ints, 1));
    EXPECT_FALSE(db.ReadDataFloat(K("none.dat"), &floats, 1));
    EXPECT_EQ(log.take(), Lines({"Unable to read raw data from 'Database001\\none.txt', file not found.",
                                 "Could not read ASCII int data",
                                 "Unable to read raw data from 'Database001\\none.dat', file not found.",
                                 "Could not read binary float data."}));

    // Entries are never replaced; a refused ASCII entry leaves none open.
    const KWIntArray values = arrayOf<KWIntArray>({1});
    // No flag has been set yet, and a new database writes binary, so this makes "once.dat". The
    // same bare name in ASCII form is another entry, "once.txt", and is therefore accepted below.
    ASSERT_TRUE(db.WriteDataInt(K("once"), values, 1));
    EXPECT_FALSE(db.WriteDataInt(K("once"), values, 1));
    db.SetAsciiDataFiles(true);
    ASSERT_TRUE(db.WriteDataInt(K("once"), values, 1));
    EXPECT_FALSE(db.WriteDataInt(K("once"), values, 1));
    EXPECT_FALSE(db.WriteDataFloat(K("once"), KWFloatArray()));
    ASSERT_TRUE(db.WriteDataInt(K("after"), values, 1));
    EXPECT_EQ(entry("after.txt"), "1\n");
    EXPECT_EQ(log.take(), Lines({"Could not add file 'Database001\\once.dat' to archive",
                                 "Could not write integer data.", "CCould not write new file for binary int data.",
                                 "Error opening new file", "Could not open new file for ASCII int data.",
                                 "Error opening new file", "Could not open new file for ASCII float data."}));
}

TEST_F(DataFiles, NumbersIgnoreTheHostsDecimalComma) {
    db.SetAsciiDataFiles(true);
    DecimalCommaLocale german;
    // Confirms that the host really prints a decimal comma now. Without that, the checks below
    // would pass whether or not the writer and reader depended on the locale.
    ASSERT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5");
    KWVectorFloatArray vectors;
    vectors.Add(KWVectorFloat(2.5f, -0.125f, 1e20f));
    ASSERT_TRUE(db.WriteDataVector(K("v"), vectors));
    EXPECT_EQ(entry("v.txt"), "2.5 -0.125 1e+20\n");
    KWVectorFloatArray back;
    ASSERT_TRUE(db.ReadDataVector(K("v.txt"), &back, 1));
    EXPECT_TRUE(back[0] == vectors[0]);
}

TEST_F(DataFiles, DescriptorElements) {
    ref<XmlDocument> doc = XmlDocument::create();
    XmlElement* root = doc->createRootElement("Nodes");
    db.SetAsciiDataFiles(true);
    // The extension is fixed when the element is added, from the flag at that moment, for the file
    // name and the ID file name alike. A blank ID name, as in the next call, leaves the attribute
    // out.
    ASSERT_TRUE(db.AddFileElement(root, K("Nodes\\Nodes0001"), 3, K("Nodes\\Nodes0001-IDs")));
    db.SetAsciiDataFiles(false);
    ASSERT_TRUE(db.AddFileElement(root, K("second"), 4, K(" ")));
    ASSERT_TRUE(db.AddNamedFileElement(root, K(KWFxDataElementNames[3]), K("pos"), 5));
    EXPECT_FALSE(db.AddFileElement(nullptr, K("x"), 1, K("")));
    EXPECT_FALSE(db.AddNamedFileElement(nullptr, K("x"), K("x"), 1));

    const XmlElement* file = root->firstChildElement("File");
    EXPECT_EQ(attributes(file), Lines({"Filename=Nodes\\Nodes0001.txt", "NumItems=3", "IDs=Nodes\\Nodes0001-IDs.txt"}));
    EXPECT_EQ(attributes(file->nextSiblingElement("File")), Lines({"Filename=second.dat", "NumItems=4"}));
    EXPECT_EQ(attributes(root->firstChildElement("Positions")), Lines({"Filename=pos.dat", "NumItems=5"}));

    KWString name, ids;
    int numItems = 0;
    // Two File elements exist by now; the first one answers. The optional outputs may be null, as
    // the next read shows for the count.
    ASSERT_TRUE(db.ReadFileElement(root, &name, &numItems, &ids));
    EXPECT_EQ(name, KWString(L"Nodes\\Nodes0001.txt"));
    EXPECT_EQ(ids, KWString(L"Nodes\\Nodes0001-IDs.txt"));
    EXPECT_EQ(numItems, 3);
    ASSERT_TRUE(db.ReadNamedFileElement(root, K("Positions"), &name, nullptr));
    EXPECT_EQ(name, KWString(L"pos.dat"));

    // Defaults, a blank name, and a missing element that leaves the outputs alone.
    XmlElement* bare = root->addChildElement("Group");
    bare->addChildElement("File");
    XmlElement* blank = root->addChildElement("Group");
    blank->addChildElement("File")->setAttributeString("Filename", " ");
    name = K("kept");
    ids = K("kept");
    // An element that is present but has no attributes fails too, yet it resets the outputs to -1
    // and empty names. A missing element leaves them untouched, so callers cannot rely on either
    // state after a failure.
    EXPECT_FALSE(db.ReadFileElement(bare, &name, &numItems, &ids));
    EXPECT_EQ(numItems, -1);
    EXPECT_EQ(name, KWString(L""));
    EXPECT_EQ(ids, KWString(L""));
    EXPECT_FALSE(db.ReadFileElement(blank, &name, nullptr, nullptr));
    name = K("kept");
    numItems = 9;
    // Positions has attributes but no File child, so this is the missing case and the kept values
    // must survive.
    EXPECT_FALSE(db.ReadFileElement(doc->getRootElement()->firstChildElement("Positions"), &name, &numItems, nullptr));
    EXPECT_FALSE(db.ReadNamedFileElement(root, K("ScalarResult"), &name, &numItems));
    EXPECT_FALSE(db.ReadFileElement(nullptr, &name, &numItems, nullptr));
    EXPECT_EQ(name, KWString(L"kept"));
    EXPECT_EQ(numItems, 9);
    // None of these failures is logged; a caller that wants a message has to report the false
    // result itself.
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx_database_data_test
