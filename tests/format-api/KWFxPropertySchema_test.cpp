/*
 * Checks the property schema in two halves: the tables of classes and descriptors as data, and
 * validate() as the code that applies them. The table tests walk classes() and descriptors() and
 * pin order, counts, types, hidden entries and a choice of texts, so an edit to a table often has
 * to be matched here. The validation tests build property sets with makeSet, put them into a
 * collection and compare the result and the message list. The last test makes its values from the
 * descriptors themselves, which ties the two halves together.
 */
#include "KWFxPropertySchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kw_fx_property_schema_test {
namespace {

using wvk::PropertySet;
using wvk::PropertySetCollection;
using wvk::ref;
using wvk::String;
using wvk::Variant;

// Throws instead of returning null, so that a wrong class name in a test fails with that name and
// never reaches a dereference.
const KWFxPropertyClass& classNamed(const char* name) {
    const KWFxPropertyClass* found = KWFxPropertySchema::findClass(name);
    if (!found) throw std::runtime_error(std::string("no class ") + name);
    return *found;
}

const KWFxPropertyDescriptor& descriptor(const char* className, const char* name) {
    for (const KWFxPropertyDescriptor& d : classNamed(className).descriptors()) {
        // Compares the characters, not the pointers, and takes the first match. That is enough,
        // since another test checks that names are unique within a class.
        if (std::strcmp(d.name(), name) == 0) return d;
    }
    throw std::runtime_error(std::string("no property ") + className + "::" + name);
}

// ---------------------------------------------------------------------------
// The tables

TEST(KWFxPropertySchema, ClassesInTableOrderWithTheirCounts) {
    // The pairs are compared as a sequence, so order counts as well as number. Hidden descriptors
    // are included: overlay_color_legend has 25 and part_settings 27, one and four more than their
    // rows on the HTML page.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"background", 3},
        {"overlay_image", 7},
        {"camera", 6},
        {"view_clipping_plane", 2},
        {"state_selection", 5},
        {"result_selection", 7},
        {"set_selection", 2},
        {"color_mapper_filled_contours_uniform", 11},
        {"color_mapper_filled_contours", 9},
        {"color_mapper_continuous", 10},
        {"overlay_color_legend", 25},
        {"scalar_settings", 9},
        {"vector_settings", 19},
        {"part_settings", 27},
        {"cutting_plane", 22},
        {"isosurface", 13},
        {"isovolume", 16},
        {"particle_trace_group", 19},
        {"mirror_settings", 14},
        {"viewer", 10},
        {"overlay_plot", 26},
        {"overlay_plot_curve", 6},
    };
    std::vector<std::pair<std::string, size_t>> actual;
    for (const KWFxPropertyClass& c : KWFxPropertySchema::classes())
        actual.emplace_back(c.name(), c.descriptors().size());
    EXPECT_EQ(actual, expected);
}

TEST(KWFxPropertySchema, DescriptorTotalsTypesNamesAndHiddenOnes) {
    size_t total = 0;
    std::map<int, size_t> perType;
    // Keeps the types seen under each property name over all classes. A set with one entry means
    // that the name has the same type wherever it is used.
    std::map<std::string, std::set<int>> typesOfName;
    std::map<std::string, size_t> classesOfName;
    std::vector<std::string> hidden;
    for (const KWFxPropertyClass& c : KWFxPropertySchema::classes()) {
        std::set<std::string> inClass;
        for (const KWFxPropertyDescriptor& d : c.descriptors()) {
            ++total;
            ++perType[d.type()];
            // The second member is false when the name is already there, so a property repeated
            // within one class fails here. The same name in different classes is fine, as the set
            // starts empty for each class.
            EXPECT_TRUE(inClass.insert(d.name()).second) << c.name() << "::" << d.name();
            typesOfName[d.name()].insert(d.type());
            ++classesOfName[d.name()];
            if (d.isHidden()) hidden.push_back(std::string(c.name()) + "::" + d.name());
            // The texts are C strings that other tests turn into std::string, which needs a
            // non-null pointer. A text that is not given is empty, not null.
            ASSERT_NE(d.defaultValue(), nullptr);
            ASSERT_NE(d.legalValues(), nullptr);
            ASSERT_NE(d.description(), nullptr);
        }
    }
    // The counts per type below add up to this total: 39 + 15 + 49 + 18 + 58 + 7 + 30 + 40 + 12 =
    // 268. A descriptor that changes its type moves two of those counts and leaves the total
    // alone.
    EXPECT_EQ(total, 268u);
    const std::map<int, size_t> expectedPerType = {
        {Variant::INT, 39},  {Variant::UINT, 15},    {Variant::DOUBLE, 49}, {Variant::FLOAT, 18}, {Variant::BOOL, 58},
        {Variant::VEC3D, 7}, {Variant::COLOR3F, 30}, {Variant::STRING, 40}, {Variant::ARRAY, 12},
    };
    EXPECT_EQ(perType, expectedPerType);
    // There are 207 names for 268 descriptors: 174 names are used once, and the 33 shared ones
    // fill the other 94 places.
    EXPECT_EQ(typesOfName.size(), 207u);
    size_t shared = 0;
    for (const auto& entry : classesOfName) {
        if (entry.second > 1) ++shared;
        EXPECT_EQ(typesOfName[entry.first].size(), 1u) << entry.first << " changes its type between classes";
    }
    EXPECT_EQ(shared, 33u);
    EXPECT_EQ(classesOfName["context_result_id"], 6u);
    // The hidden names come in table order. contour_lines_single_color is hidden in part_settings
    // but visible in scalar_settings, so hiding goes by descriptor and not by name.
    EXPECT_EQ(hidden, (std::vector<std::string>{
                          "overlay_color_legend::max_num_tick_marks", "part_settings::contour_lines_type",
                          "part_settings::contour_lines_color_by_scalar", "part_settings::contour_lines_line_width",
                          "part_settings::contour_lines_single_color"}));
}

// Every text is ASCII but for the one no-break space of scalar_settings.
TEST(KWFxPropertySchema, OnlyNonAsciiBytesAreTheNoBreakSpace) {
    std::vector<std::string> texts;
    for (const KWFxPropertyClass& c : KWFxPropertySchema::classes()) {
        texts.push_back(c.name());
        texts.push_back(c.description());
        for (const KWFxPropertyDescriptor& d : c.descriptors()) {
            texts.insert(texts.end(), {d.name(), d.defaultValue(), d.legalValues(), d.description()});
        }
    }
    std::vector<std::string> withHighBytes;
    for (const std::string& text : texts) {
        // Read as unsigned char, since a plain char may be signed and a high byte would then never
        // be above 127.
        for (unsigned char ch : text) {
            if (ch > 127) {
                withHighBytes.push_back(text);
                // One high byte is enough: the break lists a text once, though the no-break space
                // takes two bytes.
                break;
            }
        }
    }
    const std::string scalar = classNamed("scalar_settings").description();
    EXPECT_EQ(withHighBytes, std::vector<std::string>{scalar});
    EXPECT_EQ(scalar,
              "Settings for the scalar result with the result id specified in the context_result_id property.\xC2\xA0"
              "This group is used to apply scalar filtering and control if the scalar should be node averaged or not.");
}

TEST(KWFxPropertySchema, TextsAsTheyStand) {
    struct Case {
        const char* className;
        const char* property;
        int type;
        const char* defaultValue;
        const char* legalValues;
        const char* description;
    };
    // These texts are pinned letter by letter, with their spelling, blanks at the end and
    // ready-made HTML entities. The rows also show that classes do not share entries: draw_style
    // allows eight words for part_settings and five for cutting_plane, and
    // contour_lines_single_color has a different description in each of its two classes.
    const Case cases[] = {
        {"camera", "projection_type", Variant::STRING, "perspective", "perspective, ortho", "Projection type"},
        {"overlay_color_legend", "marker_position", Variant::ARRAY, "", "above, below",
         "Array with color marker positions"},
        {"overlay_color_legend", "numeric_precision", Variant::INT, "", "",
         "Numeric precision to use when showing the legend tick values. 'f'/'e': The number of digits after the "
         "decimal point to show. 'g': The the maximum number of significant digits to show."},
        {"part_settings", "eye_lift_factor", Variant::FLOAT, "0.0f", "",
         "Eye lift factor. Will move the part slightly towards (if positive) or away (if negative) from the "
         "eye/camera."},
        {"color_mapper_filled_contours_uniform", "num_colors", Variant::INT, "10", "", "Number of discrete colors"},
        {"part_settings", "draw_style", Variant::STRING, "surface",
         "surface, surface_mesh, surface_outline_mesh, line, point, outline, hidden_line_removed, none",
         "Draw style for the part"},
        {"cutting_plane", "draw_style", Variant::STRING, "",
         "surface, surface_mesh, surface_outline_mesh, line, outline", "Draw style of the cutting plane"},
        {"particle_trace_group", "cometh_length", Variant::DOUBLE, "", "", "Length of the comet"},
        {"color_mapper_continuous", "colors_at_values", Variant::ARRAY, "", "",
         "Pairs of &lt;value,color&gt; to configure a custom color scheme"},
        {"part_settings", "texture_image_name", Variant::STRING, "", "",
         "Name of the texture to use. The file name in the KWFx file must be "
         "'PartTexture_<TextureName>.{raw|jpg}'"},
        {"isovolume", "texture_image_name", Variant::STRING, "", "",
         "Name of the texture to use. The file name in the KWFx file must be "
         "'IsoVolTexture_<TextureName>.{raw|jpg}'."},
        {"overlay_image", "layout_direction", Variant::STRING, "", "horizontal, vertical",
         "Direction from the given corner to layout the item "},
        {"vector_settings", "draw_max_count", Variant::UINT, "", "", "Maximum number of vector arrows do draw"},
        {"scalar_settings", "contour_lines_single_color", Variant::COLOR3F, "", "", "Contour lines single color"},
        {"part_settings", "contour_lines_single_color", Variant::COLOR3F, "", "", "Contour lines color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "::" + c.property);
        const KWFxPropertyDescriptor& d = descriptor(c.className, c.property);
        EXPECT_EQ(d.type(), c.type);
        EXPECT_STREQ(d.defaultValue(), c.defaultValue);
        EXPECT_STREQ(d.legalValues(), c.legalValues);
        EXPECT_STREQ(d.description(), c.description);
    }

    EXPECT_STREQ(classNamed("camera").description(),
                 "Spesification of the default camera configuration to use when the file is opened. Only one camera "
                 "group is supported in one property set.");
    EXPECT_STREQ(classNamed("result_selection").description(),
                 "Specify which results (scalars, vectors, displacments, etc) to show on the model. Only one "
                 "result_selection group is supported in one property set.");
    EXPECT_STREQ(classNamed("overlay_plot").description(),
                 "Specification of an overlay plot (2D plot shown somwhere fixed in the 3D view). A property set can "
                 "have many such groups.");
    // Its description ends in a blank.
    const std::string continuous = classNamed("color_mapper_continuous").description();
    const std::string ending = "colors_at_values property. ";
    ASSERT_GE(continuous.size(), ending.size());
    EXPECT_EQ(continuous.substr(continuous.size() - ending.size()), ending);
    // The description has a line break tag of its own, so the texts are already partly HTML. A
    // page writer that escaped them would show the tag as text.
    EXPECT_NE(std::string(classNamed("particle_trace_group").description()).find("property.<br>The property"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Validation

struct Entry {
    const char* key;
    Variant value;
};

// Neither the class type nor the keys are checked against the schema here, which lets the tests
// build sets that only validate() turns down.
ref<PropertySet> makeSet(const String& classType, const std::vector<Entry>& entries) {
    ref<PropertySet> set = new PropertySet(classType);
    for (const Entry& e : entries) set->setValue(e.key, e.value);
    return set;
}

std::vector<std::string> utf8(const std::vector<String>& messages) {
    std::vector<std::string> out;
    // The bytes are copied into a std::string within the statement, so the pointer is not used
    // after any temporary made by toUtf8() is gone.
    for (const String& m : messages) out.push_back(m.toUtf8().ptr());
    return out;
}

// One set against the schema: the result and the messages.
struct Outcome {
    bool ok;
    std::vector<std::string> messages;
};

Outcome validateOne(const String& classType, const std::vector<Entry>& entries) {
    PropertySetCollection collection;
    ref<PropertySet> set = makeSet(classType, entries);
    collection.addPropertySet(set.p());
    std::vector<String> messages;
    // This call fills the list. The second call gets no list, so it cannot add messages, and it
    // has to reach the same result.
    const bool ok = KWFxPropertySchema::validate(&collection, &messages);
    // Without a list the result is the same.
    EXPECT_EQ(KWFxPropertySchema::validate(&collection, nullptr), ok);
    return {ok, utf8(messages)};
}

// An unknown class gives a single message and its keys are not looked at: Camera with eye reports
// just the class. For a known class each key must exist and have the exact type, with no
// conversion from Int to Uint. A string property with legal words must also match one of them.
// Hidden properties go through the same checks as visible ones.
TEST(KWFxPropertySchemaValidate, OneSetAgainstItsClass) {
    struct Case {
        const char* label;
        const wchar_t* classType;
        std::vector<Entry> entries;
        std::vector<std::string> messages; // empty: passes
    };
    // The legal words are cut at the commas and trimmed, but the value is not: with 'perspective,
    // ortho' the value ortho passes and ' ortho' with a blank in front fails. Words are matched
    // whole, so 'gg' and 'g ' fail against 'g, G, e, E, f, F' while 'G' passes. Messages follow
    // key order, not the order of setting: vup is set before eye, yet eye is reported first, and
    // %3 comes before projection_type.
    const std::vector<Case> cases = {
        {"set without keys", L"camera", {}, {}},
        {"class type is case-sensitive",
         L"Camera",
         {{"eye", Variant(wvk::Vec3d(0, 0, 1))}},
         {"Property group 'Camera' does not exist."}},
        {"legal word", L"camera", {{"projection_type", Variant("ortho")}}, {}},
        {"value is not trimmed",
         L"camera",
         {{"projection_type", Variant(" ortho")}},
         {"Property camera::projection_type has illegal value. Value is ' ortho', but legal values are "
          "'perspective, ortho'."}},
        {"wrong type",
         L"camera",
         {{"eye", Variant(1.0)}},
         {"Property camera::eye has illegal data type. Type is 'Double' but should be 'Vec3d'."}},
        {"int for uint",
         L"part_settings",
         {{"line_width", Variant(1)}},
         {"Property part_settings::line_width has illegal data type. Type is 'Int' but should be 'Uint'."}},
        {"invalid value",
         L"part_settings",
         {{"visible", Variant()}},
         {"Property part_settings::visible has illegal data type. Type is 'Invalid' but should be 'Bool'."}},
        {"unknown key", L"background", {{"foo", Variant(1)}}, {"Property background::foo does not exist."}},
        {"any text without legal values", L"overlay_image", {{"image_name", Variant("")}}, {}},
        {"array elements are never compared",
         L"overlay_color_legend",
         {{"marker_position", Variant(std::vector<Variant>{Variant("sideways"), Variant(3)})}},
         {}},
        {"both cases of a letter are legal", L"overlay_color_legend", {{"numeric_format", Variant("G")}}, {}},
        {"doubled letter",
         L"overlay_color_legend",
         {{"numeric_format", Variant("gg")}},
         {"Property overlay_color_legend::numeric_format has illegal value. Value is 'gg', but legal values are "
          "'g, G, e, E, f, F'."}},
        {"trailing blank",
         L"overlay_color_legend",
         {{"numeric_format", Variant("g ")}},
         {"Property overlay_color_legend::numeric_format has illegal value. Value is 'g ', but legal values are "
          "'g, G, e, E, f, F'."}},
        {"hidden properties are validated",
         L"overlay_color_legend",
         {{"max_num_tick_marks", Variant(5u)}},
         {"Property overlay_color_legend::max_num_tick_marks has illegal data type. Type is 'Uint' but should be "
          "'Int'."}},
        {"hidden property of the right type", L"part_settings", {{"contour_lines_type", Variant(2)}}, {}},
        {"point is a draw style of parts", L"part_settings", {{"draw_style", Variant("point")}}, {}},
        {"but not of cutting planes",
         L"cutting_plane",
         {{"draw_style", Variant("point")}},
         {"Property cutting_plane::draw_style has illegal value. Value is 'point', but legal values are 'surface, "
          "surface_mesh, surface_outline_mesh, line, outline'."}},
        {"no range in custom-level mapper",
         L"color_mapper_filled_contours",
         {{"range_min", Variant(0.0)}},
         {"Property color_mapper_filled_contours::range_min does not exist."}},
        {"numeric ranges are not checked",
         L"color_mapper_filled_contours_uniform",
         {{"num_colors", Variant(-7)}, {"range_min", Variant(1e300)}},
         {}},
        // Keys come in key order; one message per key.
        {"two bad keys",
         L"camera",
         {{"vup", Variant("up")}, {"eye", Variant(1)}, {"vrp", Variant(wvk::Vec3d(0, 0, 0))}},
         {"Property camera::eye has illegal data type. Type is 'Int' but should be 'Vec3d'.",
          "Property camera::vup has illegal data type. Type is 'String' but should be 'Vec3d'."}},
        // Placeholders inside caller texts are not filled.
        {"placeholder-like text",
         L"camera",
         {{"projection_type", Variant("%4 %1")}, {"%3", Variant(1)}},
         {"Property camera::%3 does not exist.",
          "Property camera::projection_type has illegal value. Value is '%4 %1', but legal values are "
          "'perspective, ortho'."}},
        {"placeholder in class type", L"%1x", {}, {"Property group '%1x' does not exist."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = validateOne(c.classType, c.entries);
        // Ties the result to the list: a set passes exactly when no message is expected.
        EXPECT_EQ(outcome.ok, c.messages.empty());
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

TEST(KWFxPropertySchemaValidate, WholeCollection) {
    std::vector<String> messages;
    PropertySetCollection empty;
    EXPECT_TRUE(KWFxPropertySchema::validate(&empty, &messages));
    EXPECT_TRUE(messages.empty());

    // The walk goes on after a failure, and a valid set after it does not
    // make the result true again; earlier messages stay in the list.
    PropertySetCollection collection;
    // The ref from makeSet ends with the statement, so these calls rely on the collection keeping
    // its own reference to the set.
    collection.addPropertySet(makeSet("background", {{"top_background_color", Variant(wvk::Color3f(1, 0, 0))}}).p());
    // Class types are case-sensitive, so Viewer is unknown, while viewer in the next set is known
    // and fails by the type of its value. The valid sets before and after add nothing to the list.
    collection.addPropertySet(makeSet("Viewer", {{"view_title", Variant("x")}}).p());
    collection.addPropertySet(makeSet("viewer", {{"view_title", Variant(3.0f)}}).p());
    collection.addPropertySet(makeSet("camera", {{"projection_type", Variant("perspective")}}).p());
    // The list is appended to and not cleared by validate(), so a caller that reuses one has to
    // clear it first, as is done below.
    messages.push_back("earlier");
    EXPECT_FALSE(KWFxPropertySchema::validate(&collection, &messages));
    EXPECT_EQ(utf8(messages), (std::vector<std::string>{
                                  "earlier",
                                  "Property group 'Viewer' does not exist.",
                                  "Property viewer::view_title has illegal data type. Type is 'Float' but should be "
                                  "'String'.",
                              }));
    EXPECT_FALSE(KWFxPropertySchema::validate(&collection, nullptr));

    // Several sets of one class are not the schema's concern.
    PropertySetCollection many;
    for (int i = 0; i < 3; ++i) many.addPropertySet(makeSet("cutting_plane", {{"id", Variant(i)}}).p());
    messages.clear();
    EXPECT_TRUE(KWFxPropertySchema::validate(&many, &messages));
    EXPECT_TRUE(messages.empty());

    // A null collection fails without a message, so the result must be read as well: an empty list
    // alone does not mean success.
    EXPECT_FALSE(KWFxPropertySchema::validate(nullptr, &messages));
    EXPECT_TRUE(messages.empty());
}

// Every property of every class accepts a value of its own type, and a
// legal word where it has legal values.
TEST(KWFxPropertySchemaValidate, EveryDescriptorAcceptsItsOwnType) {
    PropertySetCollection collection;
    // Builds one set per class with a value for each of its descriptors, hidden ones included.
    // Apart from strings, the value comes from the type alone, so a new descriptor is covered
    // without a change here unless it brings a new type.
    for (const KWFxPropertyClass& c : KWFxPropertySchema::classes()) {
        ref<PropertySet> set = new PropertySet(c.name());
        for (const KWFxPropertyDescriptor& d : c.descriptors()) {
            Variant value;
            switch (d.type()) {
            case Variant::INT:
                value = Variant(1);
                break;
            case Variant::UINT:
                value = Variant(1u);
                break;
            case Variant::DOUBLE:
                value = Variant(1.0);
                break;
            case Variant::FLOAT:
                value = Variant(1.0f);
                break;
            case Variant::BOOL:
                value = Variant(true);
                break;
            case Variant::VEC3D:
                value = Variant(wvk::Vec3d(1, 2, 3));
                break;
            case Variant::COLOR3F:
                value = Variant(wvk::Color3f(1, 1, 1));
                break;
            case Variant::ARRAY:
                // An empty array will do, since elements are not compared with the legal words.
                value = Variant(std::vector<Variant>{});
                break;
            case Variant::STRING: {
                // The last legal word, to exercise the trimming of every piece.
                const std::string legal = d.legalValues();
                // The last word starts two places after the last comma, past the comma and one
                // blank. In 'perspective, ortho' the comma is at 11 and the word at 13. Without a
                // comma the whole text is used: a single legal word, or an empty string where any
                // text is allowed.
                const size_t comma = legal.rfind(',');
                value = Variant(String(legal.substr(comma == std::string::npos ? 0 : comma + 2)));
                break;
            }
            default:
                // FAIL ends the test here, so a type without a case above is noticed at once and
                // the property is named.
                FAIL() << d.name();
            }
            set->setValue(d.name(), value);
        }
        collection.addPropertySet(set.p());
    }
    std::vector<String> messages;
    EXPECT_TRUE(KWFxPropertySchema::validate(&collection, &messages));
    // Comparing with an empty list prints the messages when the check fails, which names the class
    // and property concerned.
    EXPECT_EQ(utf8(messages), std::vector<std::string>{});
}

} // namespace
} // namespace kw_fx_property_schema_test
