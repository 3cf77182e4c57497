/*
 * Checks how uniforms store values and how a uniform set manages them, through public calls alone
 * and without any rendering. The uniform tests write through the setters, then read back the type,
 * the element count and the raw float or int data. The set test follows one set through adding,
 * replacing, removing and merging, so each step depends on the contents left by the step before.
 * Misuse is tested through an assertion recorder that must exist before the faulty call and whose
 * reports are then compared as text.
 */
#include "AssertRecorder.h"

#include "wvk/Uniform.h"
#include "wvk/UniformSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace uniform_test {
namespace {

// Copies n floats, counted as single floats and not as vectors or matrices. The uniform must hold
// at least n, since only a null pointer is checked. Null gives an empty vector, so a comparison
// fails instead of crashing.
std::vector<float> floatsOf(const wvk::Uniform& u, size_t n) {
    const float* data = u.floatData();
    return data ? std::vector<float>(data, data + n) : std::vector<float>();
}

TEST(Uniform, SettersGiveTypeArraySizeAndValues) {
    wvk::Array<wvk::Vec3f> vec3s(5);
    // Every component differs, so swapped or skipped values show up: element 2 is (2, 12, 22) and
    // must land at floats 6 to 8.
    for (size_t i = 0; i < 5; ++i) vec3s[i] = wvk::Vec3f(float(i), float(10 + i), float(20 + i));
    wvk::Array<wvk::Vec4f> vec4s(2);
    vec4s[0] = wvk::Vec4f(1, 2, 3, 4);
    vec4s[1] = wvk::Vec4f(5, 6, 7, 8);
    const float plain[3] = {0.5f, -1.0f, 2.0f};
    const wvk::Array<float> floats(plain, 3);

    // arraySize counts elements while values lists their floats one after another, so 5 Vec3f
    // means an arraySize of 5 and 15 values.
    struct Case {
        const char* what;
        std::function<void(wvk::UniformFloat&)> set;
        wvk::Uniform::Type type;
        int arraySize;
        std::vector<float> values;
    };
    // The array cases capture the arrays above by reference, so those must outlive this table.
    const std::vector<Case> cases = {
        {"float", [](wvk::UniformFloat& u) { u.set(3.5f); }, wvk::Uniform::FLOAT, 1, {3.5f}},
        {"Vec2f", [](wvk::UniformFloat& u) { u.set(wvk::Vec2f(1, 2)); }, wvk::Uniform::FLOAT_VEC2, 1, {1, 2}},
        {"Vec3f", [](wvk::UniformFloat& u) { u.set(wvk::Vec3f(1, 2, 3)); }, wvk::Uniform::FLOAT_VEC3, 1, {1, 2, 3}},
        {"Vec4f",
         [](wvk::UniformFloat& u) { u.set(wvk::Vec4f(1, 2, 3, 4)); },
         wvk::Uniform::FLOAT_VEC4,
         1,
         {1, 2, 3, 4}},
        {"Color3f",
         [](wvk::UniformFloat& u) { u.set(wvk::Color3f(0.1f, 0.2f, 0.3f)); },
         wvk::Uniform::FLOAT_VEC3,
         1,
         {0.1f, 0.2f, 0.3f}},
        {"Color4f",
         [](wvk::UniformFloat& u) { u.set(wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f)); },
         wvk::Uniform::FLOAT_VEC4,
         1,
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"float array", [&](wvk::UniformFloat& u) { u.setArray(floats); }, wvk::Uniform::FLOAT, 3, {0.5f, -1.0f, 2.0f}},
        {"5 Vec3f",
         [&](wvk::UniformFloat& u) { u.setArray(vec3s); },
         wvk::Uniform::FLOAT_VEC3,
         5,
         {0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24}},
        {"2 Vec4f",
         [&](wvk::UniformFloat& u) { u.setArray(vec4s); },
         wvk::Uniform::FLOAT_VEC4,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.what);
        // Each setter replaces whatever the uniform held before.
        wvk::ref<wvk::UniformFloat> u = new wvk::UniformFloat("u_value", wvk::Color4f(9, 9, 9, 9));
        c.set(*u);
        EXPECT_EQ(u->type(), c.type);
        EXPECT_EQ(u->arraySize(), c.arraySize);
        EXPECT_EQ(floatsOf(*u, c.values.size()), c.values);
    }

    // Constructors with a value set the same way.
    EXPECT_EQ(wvk::UniformFloat("c", wvk::Color3f(1, 1, 1)).type(), wvk::Uniform::FLOAT_VEC3);
    EXPECT_EQ(wvk::UniformFloat("c", wvk::Vec2f(1, 1)).arraySize(), 1);
}

TEST(Uniform, IntAndMatrixUniforms) {
    wvk::ref<wvk::UniformInt> i = new wvk::UniformInt("u_count", 7);
    EXPECT_EQ(i->type(), wvk::Uniform::INT);
    EXPECT_EQ(i->arraySize(), 1);
    EXPECT_EQ(i->intData()[0], 7);
    const int values[4] = {4, 3, 2, 1};
    // Goes from one element to four and then back to one, so the count must follow the latest call
    // in both directions.
    i->setArray(wvk::Array<int>(values, 4));
    EXPECT_EQ(i->arraySize(), 4);
    EXPECT_EQ(std::vector<int>(i->intData(), i->intData() + 4), std::vector<int>(values, values + 4));
    i->set(-5);
    EXPECT_EQ(i->arraySize(), 1);
    EXPECT_EQ(i->intData()[0], -5);

    // The matrix's storage order is kept: column-major, translation in 12..14.
    const wvk::Mat4f m(1, 0, 0, 5, 0, 2, 0, 6, 0, 0, 3, 7, 0, 0, 0, 1);
    // The constructor takes the matrix row by row, so the 5 sits in row 0, column 3. Stored by
    // columns, that is index 3 * 4 + 0 = 12.
    wvk::ref<wvk::UniformMatrixf> mu = new wvk::UniformMatrixf("u_matrix", m);
    EXPECT_EQ(mu->type(), wvk::Uniform::FLOAT_MAT4);
    EXPECT_EQ(mu->arraySize(), 1);
    EXPECT_EQ(floatsOf(*mu, 16), std::vector<float>(m.ptr(), m.ptr() + 16));
    EXPECT_EQ(mu->floatData()[12], 5.0f);

    wvk::Array<wvk::Mat4f> three(3);
    for (size_t k = 0; k < 3; ++k) {
        three[k] = m;
        three[k].setRowCol(0, 3, 5.0f * float(k + 1));
    }
    mu->setArray(three);
    EXPECT_EQ(mu->arraySize(), 3);
    // Each matrix takes 16 floats, so the third starts at 32 and its x translation is at 44. The
    // loop gave it 5 * 3 = 15.
    EXPECT_EQ(mu->floatData()[16 * 2 + 12], 15.0f);
}

TEST(Uniform, FreshUniformsHoldNothingAndNamesAreNarrowed) {
    const wvk::UniformInt i("a");
    const wvk::UniformFloat f("b");
    const wvk::UniformMatrixf m("c");
    for (const wvk::Uniform* u : std::vector<const wvk::Uniform*>{&i, &f, &m}) {
        EXPECT_EQ(u->type(), wvk::Uniform::UNDEFINED);
        EXPECT_EQ(u->arraySize(), 0);
    }

    EXPECT_STREQ(wvk::UniformFloat("u_color", 1.0f).name(), "u_color");
    // Each byte outside ASCII becomes one question mark. The underscore also ends the first hex
    // escape, which a hex digit would have extended.
    EXPECT_STREQ(wvk::UniformFloat("caf\xE9_\xFF", 1.0f).name(), "caf?_?");
}

TEST(Uniform, MisuseIsReported) {
    AssertRecorder rec(0);
    {
        wvk::UniformInt u(nullptr);
        EXPECT_STREQ(u.name(), "");
    }
    // A null name gives two reports and an empty one gives only the second. take() also clears the
    // record, so the next check sees new reports only.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"name", "!s.isEmpty()"}));
    { wvk::UniformFloat u(""); }
    EXPECT_EQ(rec.take(), std::vector<std::string>{"!s.isEmpty()"});

    wvk::UniformInt i("i", 1);
    i.setArray(wvk::Array<int>());
    wvk::UniformFloat f("f", 1.0f);
    f.setArray(wvk::Array<float>());
    f.setArray(wvk::Array<wvk::Vec3f>());
    f.setArray(wvk::Array<wvk::Vec4f>());
    wvk::UniformMatrixf m("m");
    m.setArray(wvk::Array<wvk::Mat4f>());
    // One report per empty array, in call order. The strings are the text of the failed
    // conditions, so rewording an assertion in the library means updating them here.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"values.size() > 0", "values.size() > 0", "numValues > 0",
                                                    "numValues > 0", "numValues > 0"}));
    // What went in empty stays harmless: no elements to hand to OpenGL.
    EXPECT_EQ(i.arraySize(), 0);
    EXPECT_EQ(f.arraySize(), 0);
    EXPECT_EQ(m.arraySize(), 0);

    // Asking for the wrong element type returns null and also reports.
    EXPECT_EQ(f.intData(), nullptr);
    EXPECT_EQ(i.floatData(), nullptr);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  'Must be implemented in derived class'",
                                                    "ASSERT:  'Must be implemented in derived class'"}));
}

TEST(UniformSet, SetReplacesByNameInPlaceAndRemovesByIdentity) {
    wvk::ref<wvk::UniformSet> set = new wvk::UniformSet;
    EXPECT_EQ(set->count(), 0u);
    EXPECT_EQ(set->uniform("u_a"), nullptr);
    // The cast selects lookup by index, since a bare 0 is also a null pointer constant and could
    // match the lookup by name.
    EXPECT_EQ(set->uniform(size_t(0)), nullptr);

    wvk::ref<wvk::Uniform> a = new wvk::UniformFloat("u_a", 1.0f);
    wvk::ref<wvk::Uniform> b = new wvk::UniformInt("u_b", 2);
    wvk::ref<wvk::Uniform> c = new wvk::UniformInt("u_c", 3);
    set->setUniform(a.p());
    set->setUniform(b.p());
    set->setUniform(c.p());
    set->setUniform(b.p());
    ASSERT_EQ(set->count(), 3u);

    wvk::ref<wvk::Uniform> b2 = new wvk::UniformFloat("u_b", 4.0f);
    set->setUniform(b2.p());
    ASSERT_EQ(set->count(), 3u);
    EXPECT_EQ(set->uniform(size_t(0)), a.p());
    EXPECT_EQ(set->uniform(size_t(1)), b2.p());
    EXPECT_EQ(set->uniform(size_t(2)), c.p());
    EXPECT_EQ(set->uniform("u_b"), b2.p());
    // The set holds a counted reference, so only the local one remains after the replacement.
    EXPECT_EQ(b->refCount(), 1) << "the replaced uniform is let go";

    set->removeUniform(b.p()); // same name, other object
    EXPECT_EQ(set->count(), 3u);
    set->removeUniform(a.p());
    ASSERT_EQ(set->count(), 2u);
    // Removal closes the gap: later uniforms move down one index and keep their order.
    EXPECT_EQ(set->uniform(size_t(0)), b2.p());
    EXPECT_EQ(set->uniform(size_t(1)), c.p());
    EXPECT_EQ(set->uniform(size_t(2)), nullptr);
    EXPECT_EQ(a->refCount(), 1);

    // A uniform may sit in several sets; merging keeps the source's order.
    wvk::ref<wvk::UniformSet> other = new wvk::UniformSet;
    wvk::ref<wvk::Uniform> d = new wvk::UniformInt("u_d", 5);
    wvk::ref<wvk::Uniform> c2 = new wvk::UniformInt("u_c", 6);
    other->setUniform(d.p());
    other->setUniform(c2.p());
    // The set holds b2 and c here. d has a new name and is appended, while c2 takes over c's slot,
    // giving b2, c2, d.
    set->setUniforms(other.p());
    // Merging a set into itself must neither add entries nor take extra references.
    set->setUniforms(set.p());
    ASSERT_EQ(set->count(), 3u);
    EXPECT_EQ(set->uniform(size_t(1)), c2.p());
    EXPECT_EQ(set->uniform(size_t(2)), d.p());
    // The three references are the local one and one from each set.
    EXPECT_EQ(d->refCount(), 3);

    AssertRecorder rec(0);
    set->setUniform(nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"uniform"});
    EXPECT_EQ(set->count(), 3u);
}

} // namespace
} // namespace uniform_test
