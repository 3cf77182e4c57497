// The core binding module qencore: the core library's types that a Python
// program needs beside kwfx (text, the started library's instance, images,
// property sets). It shares SWIG's type table with _kwfx, so its Str and
// Instance handles are accepted there and _kwfx's string results become its
// Str.
%module qencore

%feature("autodoc", "1");

%include <std_wstring.i>
%include "common.i"
// Text parameters (qen::Str const &) take a str as in _kwfx.
%include "str.i"
%include "core_types.i"

%extend qen::Str {
    // A Str made from Python text, NUL characters included: the library
    // refuses a path, name or password holding one instead of cutting it.
    Str(const std::wstring& text) { return new qen::Str(text); }
    std::wstring __str__() const { return $self->toStdWString(); }
}

%extend qen::Variant {
    // A text value (case properties such as a camera's "projection_type"),
    // NUL characters included: the case refuses such a text as in C++.
    Variant(const std::wstring& text) { return new qen::Variant(qen::Str(text)); }
    // A floating-point value (an int stays an int).
    Variant(double value) { return new qen::Variant(value); }
}

%newobject initializeCore;
// Called by keyword too, as README shows it: one form, not one per default.
%feature("compactdefaultargs") initializeCore;
%feature("kwargs") initializeCore;
%inline %{
// Starts the core component once per process and hands its instance over:
// the returned handle holds the instance's reference.
qen::Instance* initializeCore(int failedAssertAction = 0) {
    qen::InitializationOptions options;
    options.setFailedAssertAction(static_cast<qen::InitializationOptions::FailedAssertAction>(failedAssertAction));
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    qen::Instance* raw = instance.detach();
    if (raw) raw->setRefCountZero();
    return raw;
}
bool isCoreInitialized() { return qen::CoreComponent::isInitialized(); }
%}

%extend qen::Image {
    // An image of one colour.
    void fill(unsigned int width, unsigned int height, unsigned char red, unsigned char green, unsigned char blue) {
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = red;
            rgb[i + 1] = green;
            rgb[i + 2] = blue;
        }
        $self->setFromRgb(rgb.data(), width, height);
    }
}
