/*
 * Checks the property sets of a case against the constant schema tables and writes those same
 * tables out as an HTML page. Validation finds the class of each set by its class type, then looks
 * up each key in that class's descriptors and collects messages without stopping at the first
 * problem. The page writer goes through the classes in an order of its own and sends its output
 * through writeHtmlLine. Both sides find classes through findClass, and the table texts are
 * compared and widened byte by byte.
 */
#include "KWFxPropertySchema.h"

#include "KWUtils.h"

#include <initializer_list>
#include <ostream>
#include <string>

namespace {

// Each byte sign-extended, as wvk::String(const char*) widens 8-bit text.
wchar_t widen(char c) {
    // Going through signed char gives the same result whether plain char is signed or not: byte
    // 0xE6 becomes -26 on either kind of platform.
    return static_cast<wchar_t>(static_cast<signed char>(c));
}

// Compares in place, without building a String for each table name that is tried.
bool equalsWidened(const wvk::String& text, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= text.size() || text[i] != widen(name[i])) return false;
    }
    // The text must end where the name ends. For "eye2" against "eye" the loop stops at 3 while
    // the size is 4, so they differ.
    return i == text.size();
}

// Fills "%1" ... "%9" of a fixed format in one pass. Substituted texts are
// never scanned again, so a key or value that itself holds "%3" comes out
// as it stands instead of swallowing a later argument.
wvk::String fill(const char* format, std::initializer_list<wvk::String> args) {
    std::wstring out;
    for (const char* p = format; *p != '\0'; ++p) {
        // With {"camera", "eye"}, "%1::%2" becomes "camera::eye". A percent sign without a digit,
        // or with a number beyond the arguments, is copied as it stands. Reading p[1] is valid at
        // the last character too, where it is the terminator.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '1') < args.size()) {
            out += args.begin()[p[1] - '1'].toStdWString();
            // Steps onto the digit; the loop's own increment then passes it.
            ++p;
        } else {
            out += widen(*p);
        }
    }
    return wvk::String(std::move(out));
}

wvk::String typeName(int type) {
    return wvk::Variant::typeName(static_cast<wvk::Variant::Type>(type));
}

// The pieces are trimmed but the value is not, so " vertical" does not match "horizontal,
// vertical". An empty value matches none of the listed words either.
bool isLegalValue(const wvk::String& value, const char* legalValues) {
    for (const wvk::String& piece : wvk::String(legalValues).split(",")) {
        if (value == piece.trimmed()) return true;
    }
    return false;
}

// Written line by line without fill(), so a percent sign added here would need no special care.
const char* const kStyleLines[] = {
    "  <style type=\"text/css\">",
    "    body, table, div, p, dl {",
    "      color : black;",
    "      font-family: Lucida Grande, Verdana, Geneva, Arial, sans-serif;",
    "      font-size: 12px;",
    "    }",
    "    tr.tableHeader {",
    "      background-color: #e8eef2;",
    "      font-weight: bold;",
    "      border: 1px solid #CCCCCC;",
    "      margin: 2px 0px 2px 0;",
    "      padding: 2px 10px;",
    "    }",
    "    td.indexkey {",
    "      background-color: #e8eef2;",
    "      font-weight: bold;",
    "      border: 1px solid #CCCCCC;",
    "      margin: 2px 0px 2px 0;",
    "      padding: 2px 10px;",
    "    }",
    "    td.indexvalue {",
    "      background-color: #e8eef2;",
    "      border: 1px solid #CCCCCC;",
    "      padding: 2px 10px;",
    "      margin: 2px 0px;",
    "    }",
    "    a::link {",
    "      color: #153788;",
    "      font-weight: normal;",
    "      text-decoration: none;",
    "    }",
    "    a.el {",
    "      color: #153788;",
    "      text-decoration: none;",
    "      font-weight: bold;",
    "    }",
    "    a.elRef {",
    "    }",
    "  </style>",
    "  <br>",
};

// The page's own class order: the three selection classes stand in another
// order than in the table.
const char* const kPageClassOrder[] = {
    "background",
    "overlay_image",
    "camera",
    "view_clipping_plane",
    "result_selection",
    "set_selection",
    "state_selection",
    "color_mapper_filled_contours_uniform",
    "color_mapper_filled_contours",
    "color_mapper_continuous",
    "overlay_color_legend",
    "scalar_settings",
    "vector_settings",
    "part_settings",
    "cutting_plane",
    "isosurface",
    "isovolume",
    "particle_trace_group",
    "mirror_settings",
    "viewer",
    "overlay_plot",
    "overlay_plot_curve",
};

} // namespace

const KWFxPropertyClass* KWFxPropertySchema::findClass(const wvk::String& classType) {
    // The first match wins, so a second class of the same name would never be reached.
    for (const KWFxPropertyClass& propertyClass : classes()) {
        if (equalsWidened(classType, propertyClass.name())) return &propertyClass;
    }
    return nullptr;
}

bool KWFxPropertySchema::validate(const wvk::PropertySetCollection* collection, std::vector<wvk::String>* messages) {
    if (!collection) return false;

    bool result = true;
    for (size_t i = 0; i < collection->count(); ++i) {
        const wvk::PropertySet* propertySet = collection->propertySet(i);
        if (!propertySet) continue;
        const wvk::String classType = propertySet->classType();
        const KWFxPropertyClass* propertyClass = findClass(classType);
        if (propertyClass) {
            // The call stands left of the && so that it runs even when an earlier set has failed;
            // the other way round, later sets would add no messages.
            result = validatePropertySet(propertySet, *propertyClass, messages) && result;
        } else {
            if (messages) messages->push_back(fill("Property group '%1' does not exist.", {classType}));
            result = false;
        }
    }
    return result;
}

bool KWFxPropertySchema::validatePropertySet(const wvk::PropertySet* propertySet,
                                             const KWFxPropertyClass& propertyClass,
                                             std::vector<wvk::String>* messages) {
    if (!propertySet) return true;

    const std::vector<wvk::String> keys = propertySet->allKeys();
    const std::vector<wvk::Variant> values = propertySet->allValues();
    const KWFxConstRange<KWFxPropertyDescriptor> descriptors = propertyClass.descriptors();

    bool result = true;
    // Keys and values are parallel lists, paired by position up to the end of the shorter one.
    for (size_t k = 0; k < keys.size() && k < values.size(); ++k) {
        const wvk::String& key = keys[k];
        const wvk::Variant& value = values[k];

        const KWFxPropertyDescriptor* descriptor = nullptr;
        for (const KWFxPropertyDescriptor& candidate : descriptors) {
            if (equalsWidened(key, candidate.name())) {
                descriptor = &candidate;
                break;
            }
        }

        if (!descriptor) {
            if (messages) messages->push_back(fill("Property %1::%2 does not exist.", {propertyClass.name(), key}));
            result = false;
            continue;
        }

        // The types must be the same, with no conversion: an INT value for a DOUBLE property is
        // reported. The legal values are then not looked at.
        if (value.type() != descriptor->type()) {
            if (messages) {
                messages->push_back(fill(
                    "Property %1::%2 has illegal data type. Type is '%3' but should be '%4'.",
                    {propertyClass.name(), key, wvk::Variant::typeName(value.type()), typeName(descriptor->type())}));
            }
            result = false;
            continue;
        }

        // An empty legal list means that any text is accepted, so it must not reach isLegalValue.
        if (value.type() == wvk::Variant::STRING && descriptor->legalValues()[0] != '\0') {
            const wvk::String text = value.getString();
            if (!isLegalValue(text, descriptor->legalValues())) {
                if (messages) {
                    messages->push_back(
                        fill("Property %1::%2 has illegal value. Value is '%3', but legal values are '%4'.",
                             {propertyClass.name(), key, text, descriptor->legalValues()}));
                }
                result = false;
            }
        }
    }
    return result;
}

bool KWFxPropertySchema::writeHtmlDocumentationFile(const wvk::String& fileName) {
    std::ofstream stream;
    const bool written = writeHtmlDocumentation(stream, fileName);
    // Separates a file that never opened from one whose writing failed. Closing writes out what is
    // still buffered, so the stream state is read again only after it.
    if (!stream.is_open()) return false;
    stream.close();
    // A full disk must not pass for a complete page.
    return written && !stream.fail();
}

// Binary mode keeps the line breaks as single '\n' bytes on Windows as well. The stream is left
// open for the caller to close.
bool KWFxPropertySchema::writeHtmlDocumentation(std::ofstream& stream, const wvk::String& fileName) {
    // UTF-8, as every other file name of the library reaches the system.
    stream.open(fileName.toUtf8().ptr(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream.is_open()) return false;

    KWDateTime now{};
    KWGetCurrentDateTime(&now, true);
    writeHtmlPage(stream, now);
    return stream.good();
}

void KWFxPropertySchema::writeHtmlPage(std::ostream& stream, const KWDateTime& updated) {
    writeHtmlLine(stream, "<HTML>");
    writeHtmlLine(stream, "<HEAD>");
    writeHtmlLine(stream, "<TITLE>Case properties</TITLE>");
    writeHtmlStyle(stream);
    writeHtmlLine(stream, "</HEAD>");
    writeHtmlLine(stream, "<BODY>\n");
    writeHtmlLine(stream, "<div class=\"contents\">");
    writeHtmlLine(stream, "<h1>Case properties</h1>");
    writeHtmlLine(stream, "<p>The property sets a case may carry: one section per property-set class, "
                          "with each property's");
    writeHtmlLine(stream, "value type, documented default, legal values and description.</p>");
    writeHtmlLine(stream, "  <hr>");
    writeHtmlLine(stream, "</div>");

    // A class missing from this list gets no section on the page, even though it is validated. A
    // name the schema does not know is skipped.
    for (const char* name : kPageClassOrder) {
        const KWFxPropertyClass* propertyClass = findClass(wvk::String(name));
        if (!propertyClass) continue;
        const KWFxConstRange<KWFxPropertyDescriptor> descriptors = propertyClass->descriptors();
        writeHtmlClassTable(stream, propertyClass->name(), propertyClass->description(), descriptors.begin(),
                            descriptors.size());
    }

    writeHtmlLine(stream, fill("<hr><p>File updated: %1-%2-%3 %4:%5:%6<br>",
                               {wvk::String::number(updated.m_year), wvk::String::number(updated.m_month),
                                wvk::String::number(updated.m_day), wvk::String::number(updated.m_hour),
                                wvk::String::number(updated.m_minute), wvk::String::number(updated.m_second)}));
    writeHtmlLine(stream, "Written from the case property schema of the format library.</p>");
    writeHtmlLine(stream, "</BODY>");
    writeHtmlLine(stream, "</HTML>");
}

void KWFxPropertySchema::writeHtmlStyle(std::ostream& stream) {
    for (const char* line : kStyleLines) writeHtmlLine(stream, line);
}

void KWFxPropertySchema::writeHtmlClassTable(std::ostream& stream, const char* className, const char* classDescription,
                                             const KWFxPropertyDescriptor* descriptors, size_t count) {
    writeHtmlLine(stream, wvk::String("<h2>Class type='") + wvk::String(className) + wvk::String("'</h2>"));
    // Table texts go into the page without HTML escaping, so entities and tags such as &lt; or
    // <br> inside them take effect in the browser.
    writeHtmlLine(stream, fill("<p>%1</p>", {classDescription}));
    writeHtmlLine(stream, "<table width='100%'><tr class='tableHeader'><td width='220'>Property name</td>"
                          "<td width='80'>Type</td><td width='70'>Default Value</td>"
                          "<td width='200'>Legal Values</td><td>Description</td></tr>");
    for (size_t i = 0; i < count; ++i) {
        const KWFxPropertyDescriptor& d = descriptors[i];
        // Hidden properties are dropped here only; count still includes them.
        if (d.isHidden()) continue;
        writeHtmlLine(stream, fill("<tr><td width='220'>%1</td><td width='80'>%2</td><td width='70'>%3</td>"
                                   "<td width='200'>%4</td><td>%5</td></tr>",
                                   {d.name(), typeName(d.type()), d.defaultValue(), d.legalValues(), d.description()}));
    }
    writeHtmlLine(stream, "</table>");
}

// Failures are not reported here. They stay in the stream state, which writeHtmlDocumentation
// reads once after the whole page.
void KWFxPropertySchema::writeHtmlLine(std::ostream& stream, const wvk::String& line) {
    const wvk::CharArray bytes = line.toAscii();
    stream.write(bytes.ptr(), static_cast<std::streamsize>(bytes.size()));
    stream.put('\n');
    stream.flush();
}
