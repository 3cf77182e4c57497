// The case property schema tables: 22 classes, 268 descriptors, in table
// order. Copied mechanically; the texts are kept byte for byte, slips in
// wording included, as stored files and their readers know them.

#include "KWFxPropertySchema.h"

namespace {

// In each row the columns are name, value type, default, legal values, description and the hidden
// flag. The class text asks for either the single color or both graded ones, but the validator
// looks at one key at a time and never asks which keys are missing. A set with only
// top_background_color therefore passes, and so does one with all three. Code that reads a
// validated set still has to settle which background is meant.
constexpr KWFxPropertyDescriptor kBackgroundDescriptors[] = {
    {"single_background_color", wvk::Variant::COLOR3F, "", "", "Single (uniform) background color", false},
    {"top_background_color", wvk::Variant::COLOR3F, "", "", "Top color of a graded background", false},
    {"bottom_background_color", wvk::Variant::COLOR3F, "", "", "Bottom color of a graded background", false},
};

// The defaults, such as "1.0" for the two scale factors, are printed on the documentation page
// only; validation neither reads them nor fills them in. A corner of "top_left" passes, while
// "center" is reported because it is not among the four listed words. The image name has no legal
// list, so any text passes, an empty one included. The scale factors are DOUBLE but global_alpha
// is FLOAT, and a DOUBLE alpha is reported as an illegal data type.
constexpr KWFxPropertyDescriptor kOverlayImageDescriptors[] = {
    {"image_name", wvk::Variant::STRING, "", "", "Name of the image to display", false},
    {"image_scale_width", wvk::Variant::DOUBLE, "1.0", "", "Scale factor (x direction) for the image", false},
    {"image_scale_height", wvk::Variant::DOUBLE, "1.0", "", "Scale factor (y direction) for the image", false},
    {"layout_corner", wvk::Variant::STRING, "", "top_left, bottom_left, top_right, bottom_right",
     "Corner to position the layout item in", false},
    {"layout_direction", wvk::Variant::STRING, "", "horizontal, vertical",
     "Direction from the given corner to layout the item ", false},
    {"blending_mode", wvk::Variant::STRING, "", "no_blending, global_alpha, texture_alpha",
     "Image blending mode (transparency)", false},
    {"global_alpha", wvk::Variant::FLOAT, "", "", "Global alpha opacity value (1.0 opaque, 0.0 totally transparent)",
     false},
};

// Two of the keys depend on projection_type: the field of view applies to perspective and
// ortho_height to orthographic views. That link lives in the descriptions only. A set with
// projection_type "ortho" and a field_of_view_y_degrees of 40.0 passes, as each key is right by
// itself. The legal words are the short forms, so "orthographic" is reported. The default
// "perspective" is itself one of the legal words, which has to stay so if either text is changed.
constexpr KWFxPropertyDescriptor kCameraDescriptors[] = {
    {"eye", wvk::Variant::VEC3D, "", "", "Eye point", false},
    {"vrp", wvk::Variant::VEC3D, "", "", "View reference point", false},
    {"vup", wvk::Variant::VEC3D, "", "", "Up vector", false},
    {"projection_type", wvk::Variant::STRING, "perspective", "perspective, ortho", "Projection type", false},
    {"field_of_view_y_degrees", wvk::Variant::DOUBLE, "", "",
     "Total field of view in Y direction in degrees. Only applicable for perspective projections.", false},
    {"ortho_height", wvk::Variant::DOUBLE, "", "",
     "Size of the view volume in Y direction. Only applicable for orthographic projections.", false},
};

// Only the type of the two vectors is checked, so a normal of (0, 0, 0) passes and one of any
// length does too. Code that uses the plane has to deal with both. The cutting plane class has
// keys of the same names; they do not clash, because a key is looked up only among the descriptors
// of the class its set belongs to.
constexpr KWFxPropertyDescriptor kViewClippingPlaneDescriptors[] = {
    {"point", wvk::Variant::VEC3D, "", "", "Point in plane", false},
    {"normal", wvk::Variant::VEC3D, "", "", "Plane normal", false},
};

// For the ARRAY property the check ends at the type: neither the number of ids nor what the
// elements hold is looked at, so an empty array passes. The two STRING rows with word lists go
// further. A mode_shape_animation_type of "double" gives the message "Property
// state_selection::mode_shape_animation_type has illegal value. Value is 'double', but legal
// values are 'quarter, half, full'." The requirement of a single state id for mode shapes is text
// for the reader, not a checked rule.
constexpr KWFxPropertyDescriptor kStateSelectionDescriptors[] = {
    {"state_ids", wvk::Variant::ARRAY, "", "", "Array of ids of the states to use for an animation.", false},
    {"num_mode_shape_frames", wvk::Variant::INT, "0", "",
     "Number of mode shape animation frames. Requires displacements and a single state id specified.", false},
    {"mode_shape_animation_type", wvk::Variant::STRING, "", "quarter, half, full", "Mode shape animation type", false},
    {"mode_shape_interpolation_type", wvk::Variant::STRING, "", "linear, sine", "Mode shape interpolation type", false},
    {"mode_shape_interpolate_scalars", wvk::Variant::BOOL, "", "", "Mode shape. Interpolate scalars.", false},
};

// Fringes, contour lines and displacements take one INT id each, vectors take an ARRAY of ids, and
// the transformation and visibility results are switched by a BOOL without any id. Giving an id
// for transformation_result is therefore a type error. The per-part map is an array of strings in
// the order result, FEM model, part: "7,1,3" puts result 7 on part 3 of model 1. The strings are
// not parsed during validation, and no id is compared with the results a case really has.
constexpr KWFxPropertyDescriptor kResultSelectionDescriptors[] = {
    {"fringes_result_id", wvk::Variant::INT, "", "",
     "Result id of the scalar result used for fringes (filled contours)", false},
    {"contour_lines_result_id", wvk::Variant::INT, "", "", "Result id of the scalar result used for contour lines",
     false},
    {"vector_result_ids", wvk::Variant::ARRAY, "", "", "Array of result id(s) of the vector results to use", false},
    {"displacement_result_id", wvk::Variant::INT, "", "", "Result id of the displacements result to use", false},
    {"transformation_result", wvk::Variant::BOOL, "", "", "If true, transformation result should be used", false},
    {"visibility_result", wvk::Variant::BOOL, "", "", "If true, the visibility result should be used", false},
    {"per_part_fringes_result_ids", wvk::Variant::ARRAY, "", "",
     "Array with strings describing the part fringes result id map: 'RES_ID,FEM_MODEL_ID,PART_ID'", false},
};

// The two keys work as a pair: with visible_set_ids holding only 2 and show_complement true, what
// is shown is everything outside set 2. A set may carry either key without the other. The ids are
// not matched against existing sets, so an unknown id passes validation and is left to the code
// that applies the selection.
constexpr KWFxPropertyDescriptor kSetSelectionDescriptors[] = {
    {"visible_set_ids", wvk::Variant::ARRAY, "", "", "Array of the visible set ids", false},
    {"show_complement", wvk::Variant::BOOL, "", "", "If true, show complement of visible sets", false},
};

// The levels are equally wide, so a range from 0 to 100 with 10 colors gives levels of 10 each,
// and level_colors then needs 10 entries. The scheme list is split over two literals which the
// compiler joins. The comma at the end of the first one must stay: without it, "metal_casting" and
// "thermal_1" would merge into one word and neither would be accepted. The space after the comma
// matters only for the page, since the pieces are trimmed before comparing.
constexpr KWFxPropertyDescriptor kColorMapperFilledContoursUniformDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "", "Context: Result id of scalar result that the mapper is valid for",
     false},
    {"range_min", wvk::Variant::DOUBLE, "", "", "Minimal value of the range", false},
    {"range_max", wvk::Variant::DOUBLE, "", "", "Maximum value of the range", false},
    {"color_scheme", wvk::Variant::STRING, "normal",
     "normal, normal_inverted, black_to_white, white_to_black, green_to_brown, white_to_brown, metal_casting, "
     "thermal_1, thermal_2, thermal_3",
     "Built-in color mappings", false},
    {"num_colors", wvk::Variant::INT, "10", "", "Number of discrete colors", false},
    {"logarithmic_scale", wvk::Variant::BOOL, "false", "", "If true, a logarithmic scale is used", false},
    {"level_colors", wvk::Variant::ARRAY, "", "", "Array of colors for each of the 'num_colors' levels", false},
    {"above_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are above the given range",
     false},
    {"below_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are below the given range",
     false},
    {"undefined_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are undefined", false},
    {"undefined_opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the part of the surface that is mapped with an undefined value. 1.0 = totally opaque, 0.0 = totally "
     "transparent.",
     false},
};

// Here the level borders are given one by one instead of a range and a count. There is one more
// value than there are colors: level_values of 0, 10, 50 and 100 make three levels, so
// level_colors holds three entries. Neither the sizes nor the ascending order is checked. The keys
// of the uniform mapper are not known to this class, so range_min gives "Property
// color_mapper_filled_contours::range_min does not exist."
constexpr KWFxPropertyDescriptor kColorMapperFilledContoursDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "",
     "Context: Result id of scalar result that the mapper is valid for.", false},
    {"color_scheme", wvk::Variant::STRING, "normal",
     "normal, normal_inverted, black_to_white, white_to_black, green_to_brown, white_to_brown, metal_casting, "
     "thermal_1, thermal_2, thermal_3",
     "Built-in color mappings", false},
    {"logarithmic_scale", wvk::Variant::BOOL, "false", "", "If true, a logarithmic scale is used", false},
    {"level_values", wvk::Variant::ARRAY, "", "",
     "Values for each tick mark on the color legend. First value is minimum range, last value is maximum range. The "
     "legend will have level_values.size - 1 levels.",
     false},
    {"level_colors", wvk::Variant::ARRAY, "", "",
     "Array with the color for each level. Size of array is level_values.size - 1.", false},
    {"above_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are above the given range",
     false},
    {"below_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are below the given range",
     false},
    {"undefined_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are undefined", false},
    {"undefined_opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the part of the surface that is mapped with an undefined value. 1.0 = totally opaque, 0.0 = totally "
     "transparent.",
     false},
};

// A gradient has no levels, so this class keeps the range of the uniform mapper but has neither
// num_colors nor level_colors. The brackets in the colors_at_values text are written as entities
// because descriptions reach the page unescaped; plain brackets would be taken for a tag and the
// words would vanish from view. The list of color schemes is repeated in all three mapper tables,
// so a new scheme has to be added to each of them to be accepted everywhere.
constexpr KWFxPropertyDescriptor kColorMapperContinuousDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "", "Context: Result id of scalar result that the mapper is valid for",
     false},
    {"range_min", wvk::Variant::DOUBLE, "", "", "Minimal value of the range", false},
    {"range_max", wvk::Variant::DOUBLE, "", "", "Maximum value of the range", false},
    {"color_scheme", wvk::Variant::STRING, "normal",
     "normal, normal_inverted, black_to_white, white_to_black, green_to_brown, white_to_brown, metal_casting, "
     "thermal_1, thermal_2, thermal_3",
     "Built-in color mappings", false},
    {"logarithmic_scale", wvk::Variant::BOOL, "false", "", "If true, a logarithmic scale is used", false},
    {"colors_at_values", wvk::Variant::ARRAY, "", "", "Pairs of &lt;value,color&gt; to configure a custom color scheme",
     false},
    {"above_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are above the given range",
     false},
    {"below_range_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are below the given range",
     false},
    {"undefined_color", wvk::Variant::COLOR3F, "", "", "Color to use for values that are undefined", false},
    {"undefined_opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the part of the surface that is mapped with an undefined value. 1.0 = totally opaque, 0.0 = totally "
     "transparent.",
     false},
};

// Legal values are compared for STRING properties only. marker_position is an ARRAY, so its
// "above, below" is shown on the page but its elements are not checked. numeric_format lists both
// letter cases because each is a separate word. The user scaling is constant + value * first
// degree: with 32 and 1.8 a legend value of 100 is labelled 212. Counts and widths are partly INT
// and partly UINT, and the validator does not take one for the other. The last row is hidden, so
// it is accepted but left off the page.
constexpr KWFxPropertyDescriptor kOverlayColorLegendDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "", "Context: Result id of scalar result that the mapper is valid for",
     false},
    {"text_color", wvk::Variant::COLOR3F, "", "", "Color of the legend text", false},
    {"line_color", wvk::Variant::COLOR3F, "", "", "Color of the legend lines (including tick marks)", false},
    {"visibility_mode", wvk::Variant::STRING, "auto", "auto, always, never", "Visibility mode for the color legend",
     false},
    {"visible", wvk::Variant::BOOL, "", "", "If true, legend is visible. Same as visibility_mode = (auto/never)",
     false},
    {"marker_position", wvk::Variant::ARRAY, "", "above, below", "Array with color marker positions", false},
    {"marker_colors", wvk::Variant::ARRAY, "", "", "Array with color marker colors", false},
    {"marker_descriptions", wvk::Variant::ARRAY, "", "", "Array with color marker descriptions", false},
    {"custom_legend_title", wvk::Variant::STRING, "", "", "If specified, this will be used as the title for the legend",
     false},
    {"numeric_format", wvk::Variant::STRING, "", "g, G, e, E, f, F",
     "Numeric format to use when showing the legend tick values", false},
    {"numeric_precision", wvk::Variant::INT, "", "",
     "Numeric precision to use when showing the legend tick values. 'f'/'e': The number of digits after the decimal "
     "point to show. 'g': The the maximum number of significant digits to show.",
     false},
    {"user_scaling_first_degree", wvk::Variant::DOUBLE, "", "",
     "User scaling of tick mark values. First degree term. Value will be constant + legendValue*first_degree_term.",
     false},
    {"user_scaling_constant", wvk::Variant::DOUBLE, "", "",
     "User scaling of tick mark values. Constant term. Value will be constant + legendValue*first_degree_term.", false},
    {"force_uniform_level_spacing", wvk::Variant::BOOL, "true", "",
     "If true, the spacing between all tick marks will be uniform (same spacing). If false, the tick marks will follow "
     "the range/size of the level/custom values.",
     false},
    {"above_below_range_marker_mode", wvk::Variant::STRING, "auto", "auto, always, never",
     "Visibility mode for the above/below range color markers", false},
    {"marker_box_height", wvk::Variant::FLOAT, "", "", "Height of a legend color marker box", false},
    {"marker_vertical_margin", wvk::Variant::FLOAT, "", "", "Vertical margin between color marker boxes", false},
    {"force_tickmarks_over_legend", wvk::Variant::BOOL, "", "",
     "If true, tick mark lines will be drawn on top of the legend bar for continuous legends", false},
    {"tickmarks_position", wvk::Variant::STRING, "follow_layout", "follow_layout, left, right, top, bottom",
     "The tick marks position on the color legend", false},
    {"direction", wvk::Variant::STRING, "horizontal", "horizontal, vertical", "The direction of the legend", false},
    {"tickmarks_skip_overlapping", wvk::Variant::BOOL, "", "", "If true, overlapping tick mark labels are skipped",
     false},
    {"tickmarks_minimum_distance", wvk::Variant::UINT, "", "", "The minimum distance between tick mark labels", false},
    {"line_width", wvk::Variant::UINT, "", "", "Legend line width", false},
    {"bar_width", wvk::Variant::UINT, "", "", "Legend bar width", false},
    {"max_num_tick_marks", wvk::Variant::INT, "", "", "Maximum number of tick marks to draw on the color legend", true},
};

// The context id says which scalar result the settings are for, so a case with several scalars can
// carry one set of this class for each. Two sets with the same id are not detected, as every set
// is validated alone. The filter limits are not compared either: a filter_min of 10.0 with a
// filter_max of 5.0 passes. The single color is meant for the "single" line mode, yet it is
// accepted with "color_by_scalar" too.
constexpr KWFxPropertyDescriptor kScalarSettingsDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "", "Context: Result id of scalar result that the mapper is valid for",
     false},
    {"filter_min", wvk::Variant::DOUBLE, "", "", "Scalar filtering minimum visible value", false},
    {"filter_max", wvk::Variant::DOUBLE, "", "", "Scalar filtering maximum visible value", false},
    {"node_average", wvk::Variant::BOOL, "false", "", "If true, node averaged results should be shown", false},
    {"auto_range_mode", wvk::Variant::STRING, "", "off, all_items, visible_items",
     "Determines if and how the scalar range is automatically computed", false},
    {"num_contour_levels", wvk::Variant::UINT, "", "", "Number of contour levels", false},
    {"contour_lines_width", wvk::Variant::UINT, "1", "", "Contour lines line width", false},
    {"contour_lines_mode", wvk::Variant::STRING, "", "single, color_by_scalar", "Contour lines color mode", false},
    {"contour_lines_single_color", wvk::Variant::COLOR3F, "", "", "Contour lines single color", false},
};

// Clamping and filtering differ: a vector of length 0.5 is drawn with length 1 under a
// clamp_min_length of 1, but is not drawn at all under a filter_min_length of 1. The arrow sizes
// are fractions of the vector length, so with the documented defaults a vector of length 200 has a
// shaft radius of 5, a head radius of 17 and a head length of 50. Those defaults stand in the
// description, and the default column of these rows is empty. A draw_skipby of 2 draws the first,
// fourth and seventh arrow.
constexpr KWFxPropertyDescriptor kVectorSettingsDescriptors[] = {
    {"context_result_id", wvk::Variant::INT, "", "", "Context: Result id of vector result that these settings apply to",
     false},
    {"scale_mode", wvk::Variant::STRING, "", "absolute, relative", "Scale mode for vector scaling", false},
    {"scale_factor", wvk::Variant::DOUBLE, "", "", "Scale factor", false},
    {"color_mode", wvk::Variant::STRING, "", "single, color_by_fringes", "Coloring mode for vectors", false},
    {"single_color", wvk::Variant::COLOR3F, "", "", "Color to use when color mode is set to single", false},
    {"clamp_min_length", wvk::Variant::DOUBLE, "", "",
     "Minimum length of the (non-zero) vectors. All vectors shorter than this value will be set to the given length.",
     false},
    {"clamp_max_length", wvk::Variant::DOUBLE, "", "",
     "Maximum length of the vectors. All vectors longer than this value will be set to the given length.", false},
    {"filter_min_length", wvk::Variant::DOUBLE, "", "", "Required minimum length of the vector in order to be drawn",
     false},
    {"filter_max_length", wvk::Variant::DOUBLE, "", "", "Required maximum length of the vector in order to be drawn",
     false},
    {"arrow_shaft_relative_radius", wvk::Variant::DOUBLE, "", "",
     "Radius of the vector arrow shaft as a fraction of the vector length. Default 0.025.", false},
    {"arrow_head_relative_radius", wvk::Variant::DOUBLE, "", "",
     "Radius of the vector arrow head relative to the vector length. Default 0.085.", false},
    {"arrow_head_relative_length", wvk::Variant::DOUBLE, "", "",
     "Length of the vector arrow head relative to the vector length. Default 0.25.", false},
    {"local_coordinates", wvk::Variant::BOOL, "true", "",
     "If true, the vectors are defined in local coordinates and will be transformed with the part. If false, they are "
     "in world coordinates",
     false},
    {"show_on_referenced_nodes_only", wvk::Variant::BOOL, "true", "",
     "If true, the vectors are only shown on the nodes referenced by the display model. If false, all vectors are "
     "shown including interior ones",
     false},
    {"simple_vector_line_width", wvk::Variant::INT, "", "",
     "The line width used to draw the simple vectors. Default 1.", false},
    {"draw_mode", wvk::Variant::STRING, "", "normal, simple", "Draw using normal or simple-unlit geometry.", false},
    {"draw_skipby", wvk::Variant::UINT, "", "", "Number of arrows to skip between each arrow that is drawn", false},
    {"draw_max_count", wvk::Variant::UINT, "", "", "Maximum number of vector arrows do draw", false},
    {"vector_type", wvk::Variant::STRING, "", "arrow, symmetric_arrow, reverse_symmetric_arrow",
     "Visualization type of the vector result", false},
};

// A part is named by two keys of different types, a UINT geometry index and an INT part id; an INT
// index is reported. Texture names are given without the prefix and the extension: "Wood" refers
// to PartTexture_Wood.raw or PartTexture_Wood.jpg. Default texts are printed as they stand and not
// parsed here, which is why "0.0f" may appear among them. The four hidden rows at the end must
// stay in the table, because removing one would make a set that carries it fail with a "does not
// exist" message.
constexpr KWFxPropertyDescriptor kPartSettingsDescriptors[] = {
    {"context_geometry_index", wvk::Variant::UINT, "", "", "Context: Part geometry Index", false},
    {"context_part_id", wvk::Variant::INT, "", "", "Context: Part Id", false},
    {"visible", wvk::Variant::BOOL, "true", "", "If true, part is visible", false},
    {"draw_style", wvk::Variant::STRING, "surface",
     "surface, surface_mesh, surface_outline_mesh, line, point, outline, hidden_line_removed, none",
     "Draw style for the part", false},
    {"color", wvk::Variant::COLOR3F, "", "", "Part color", false},
    {"opacity", wvk::Variant::FLOAT, "1.0", "", "Opacity of the part. 1.0 = totally opaque, 0.0 = totally transparent.",
     false},
    {"specular_intensity", wvk::Variant::FLOAT, "0.5", "", "Specular intensity of the part.", false},
    {"lighting", wvk::Variant::BOOL, "true", "",
     "Lighting of the part. If false the part will be have a uniform color independent of the angle of the surface in "
     "relation to the viewing angle.",
     false},
    {"smooth_shading", wvk::Variant::BOOL, "false", "", "Smooth shading", false},
    {"line_width", wvk::Variant::UINT, "1", "", "Line width", false},
    {"point_size", wvk::Variant::UINT, "1", "", "Point size", false},
    {"fringes_visible", wvk::Variant::BOOL, "true", "",
     "If true, the current fringes (specified in the result_selection block) will be shown on this part", false},
    {"contour_lines_visible", wvk::Variant::BOOL, "true", "", "Show contour lines", false},
    {"vectors_visible", wvk::Variant::BOOL, "true", "",
     "If true, the current vector results (specified in the result_selection block) will be shown on this part", false},
    {"displacement_visible", wvk::Variant::BOOL, "false", "",
     "If true, the current displacement result (specified in the result_selection block) will be used on this part",
     false},
    {"eye_lift_factor", wvk::Variant::FLOAT, "0.0f", "",
     "Eye lift factor. Will move the part slightly towards (if positive) or away (if negative) from the eye/camera.",
     false},
    {"texture_image_name", wvk::Variant::STRING, "", "",
     "Name of the texture to use. The file name in the KWFx file must be 'PartTexture_<TextureName>.{raw|jpg}'", false},
    {"texture_environment_mapping", wvk::Variant::BOOL, "false", "", "If true, environment texture mapping is used",
     false},
    {"texture_repeat_factor", wvk::Variant::FLOAT, "4.0", "",
     "Number of times the texture should be repeated on the face of the object", false},
    {"texture_auto_image_scale", wvk::Variant::BOOL, "true", "",
     "If true, the image is scaled so the whole image is shown on the part. If false, the image aspect is used (which "
     "might introduce cropping)",
     false},
    {"texture_modulate", wvk::Variant::BOOL, "false", "",
     "If true, the resulting color of each fragment is the multiplication of the texture texel and the part color. If "
     "false, the part color is ignored.",
     false},
    {"texture_filter_nearest", wvk::Variant::BOOL, "false", "",
     "If true, a nearest filter is used for the texture sampler. This gives a texture where you can see sharp edges "
     "around the pixels. No resampling of the texture.",
     false},
    {"element_set_filtering_enabled", wvk::Variant::BOOL, "true", "",
     "If true, the part is included in element sets setup", false},
    {"contour_lines_type", wvk::Variant::INT, "0", "", "Contour lines type", true},
    {"contour_lines_color_by_scalar", wvk::Variant::BOOL, "false", "", "Color by scalar", true},
    {"contour_lines_line_width", wvk::Variant::INT, "1", "", "Contour lines line width", true},
    {"contour_lines_single_color", wvk::Variant::COLOR3F, "", "", "Contour lines color", true},
};

// The class text requires point and normal, but a set without them still validates, because only
// the keys that are present are walked. The draw styles are fewer than those of a part: "point",
// "hidden_line_removed" and "none" pass there and are reported here. The mapped results are
// optional ids for coloring the plane and for drawing vectors on it. With surface_visible false,
// only the vectors remain. Spacing mode and spacing belong together, since the same number means
// different distances under "absolute" and "relative".
constexpr KWFxPropertyDescriptor kCuttingPlaneDescriptors[] = {
    {"visible", wvk::Variant::BOOL, "", "",
     "If true, the cutting plane and its features (vectors, grid, etc) are visible", false},
    {"point", wvk::Variant::VEC3D, "", "", "Point in plane", false},
    {"normal", wvk::Variant::VEC3D, "", "", "Normal of plane", false},
    {"map_scalar_result_id", wvk::Variant::INT, "", "", "Result id of scalar result to map onto the cutting plane",
     false},
    {"map_vector_result_id", wvk::Variant::INT, "", "", "Result id of vector result to map onto the cutting plane",
     false},
    {"vector_grid_spacing_mode", wvk::Variant::STRING, "", "absolute, relative",
     "Spacing mode for grid when showing vectors on the cutting plane", false},
    {"vector_grid_spacing", wvk::Variant::DOUBLE, "", "", "Grid spacing when showing vectors on the cutting plane",
     false},
    {"surface_visible", wvk::Variant::BOOL, "true", "",
     "If false, the surface of the cutting plane will be hidden (only vectors visible)", false},
    {"surface_color", wvk::Variant::COLOR3F, "", "", "Color of the cutting plane if no scalar is shown", false},
    {"clip_model", wvk::Variant::BOOL, "false", "", "If true, the model geometry will be clipped by the cutting plane",
     false},
    {"compute_from_visible_parts", wvk::Variant::BOOL, "false", "",
     "If true, the cutting plane will only be computed from the visible parts", false},
    {"draw_style", wvk::Variant::STRING, "", "surface, surface_mesh, surface_outline_mesh, line, outline",
     "Draw style of the cutting plane", false},
    {"opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the cutting plane. 1.0 = totally opaque, 0.0 = totally transparent.", false},
    {"specular_intensity", wvk::Variant::FLOAT, "0.5", "", "Specular intensity of the cutting plane.", false},
    {"use_source_part_color", wvk::Variant::BOOL, "false", "",
     "If true, color the cutting plane with the color of the source part.", false},
    {"grid_lines_visible", wvk::Variant::BOOL, "false", "",
     "If true, the regular grid specified for the vectors are drawn as mesh lines", false},
    {"project_vectors_on_plane", wvk::Variant::BOOL, "false", "",
     "If true, vectors will be projected onto the cutting plane", false},
    {"crinkle_cut_surface", wvk::Variant::BOOL, "false", "",
     "If true, a crinkle cut surface will be shown instead of the flat surface", false},
    {"id", wvk::Variant::INT, "", "", "Id of the cutting plane", false},
    {"description", wvk::Variant::STRING, "", "", "Description of the cutting plane", false},
    {"show_vectors", wvk::Variant::BOOL, "false", "",
     "If true, the regular grid specified for the vectors are drawn as mesh lines", false},
    {"show_grid_vectors", wvk::Variant::BOOL, "true", "",
     "If true, the regular grid specified for the vectors are drawn as mesh lines", false},
};

// Two scalar results may take part. With iso_scalar_result_id 3, iso_value 50.0 and
// map_scalar_result_id 4, the surface lies where result 3 equals 50 and is colored by result 4;
// surface_color counts when no scalar is shown. The iso value has to be a DOUBLE, so a whole
// number stored as INT is reported even though it would convert without loss. The draw styles are
// the same five words as for the cutting plane, kept as a separate copy that has to be changed
// separately.
constexpr KWFxPropertyDescriptor kIsosurfaceDescriptors[] = {
    {"visible", wvk::Variant::BOOL, "", "", "If true, the isosurface and its features (vectors) are visible", false},
    {"iso_value", wvk::Variant::DOUBLE, "", "", "Scalar value to find isosurface for", false},
    {"iso_scalar_result_id", wvk::Variant::INT, "", "", "Scalar result id to use when generating the isosurface",
     false},
    {"map_scalar_result_id", wvk::Variant::INT, "", "", "Result id of scalar result to map onto the isosurface", false},
    {"map_vector_result_id", wvk::Variant::INT, "", "", "Result id of vector result to map onto the isosurface", false},
    {"surface_visible", wvk::Variant::BOOL, "true", "",
     "If false, the surface of the isosurface will be hidden (only vectors visible)", false},
    {"surface_color", wvk::Variant::COLOR3F, "", "", "Color of the isosurface if no scalar is shown", false},
    {"compute_from_visible_parts", wvk::Variant::BOOL, "false", "",
     "If true, the isosurface will only computed from the visible parts", false},
    {"id", wvk::Variant::INT, "", "", "Id of the isosurface", false},
    {"description", wvk::Variant::STRING, "", "", "Description of the isosurface", false},
    {"draw_style", wvk::Variant::STRING, "", "surface, surface_mesh, surface_outline_mesh, line, outline",
     "Draw style of the isosurface", false},
    {"opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the isosurface. 1.0 = totally opaque, 0.0 = totally transparent.", false},
    {"specular_intensity", wvk::Variant::FLOAT, "0.5", "", "Specular intensity of the isosurface.", false},
};

// Follows the isosurface table with two limits in place of one value, and with volume_visible and
// volume_color where that one says surface. A surface_color key is therefore unknown here and
// makes the set fail. The limits are not put in order or compared, so 80.0 to 20.0 passes. Texture
// files have their own prefix: "Wood" stands for IsoVolTexture_Wood.raw or IsoVolTexture_Wood.jpg.
// Of the texture properties of a part, only the name and the environment mapping exist in this
// class.
constexpr KWFxPropertyDescriptor kIsovolumeDescriptors[] = {
    {"visible", wvk::Variant::BOOL, "", "", "If true, the isovolume and its features (vectors) are visible", false},
    {"min_iso_value", wvk::Variant::DOUBLE, "", "", "Minimum scalar value of the isovolume", false},
    {"max_iso_value", wvk::Variant::DOUBLE, "", "", "Maximum scalar value of the isovolume", false},
    {"iso_scalar_result_id", wvk::Variant::INT, "", "", "Scalar result id to use when generating the isovolume", false},
    {"map_scalar_result_id", wvk::Variant::INT, "", "", "Result id of scalar result to map onto the isovolume", false},
    {"map_vector_result_id", wvk::Variant::INT, "", "", "Result id of vector result to map onto the isovolume", false},
    {"volume_visible", wvk::Variant::BOOL, "true", "",
     "If false, the surface of the isovolume will be hidden (only vectors visible)", false},
    {"volume_color", wvk::Variant::COLOR3F, "", "", "Color of the isovolume if no scalar is shown", false},
    {"compute_from_visible_parts", wvk::Variant::BOOL, "false", "",
     "If true, the isovolume will only computed from the visible parts", false},
    {"id", wvk::Variant::INT, "", "", "Id of the isovolume", false},
    {"description", wvk::Variant::STRING, "", "", "Description of the isovolume", false},
    {"draw_style", wvk::Variant::STRING, "", "surface, surface_mesh, surface_outline_mesh, line, outline",
     "Draw style of the isovolume", false},
    {"opacity", wvk::Variant::FLOAT, "1.0", "",
     "Opacity of the isovolume. 1.0 = totally opaque, 0.0 = totally transparent.", false},
    {"specular_intensity", wvk::Variant::FLOAT, "0.5", "", "Specular intensity of the isovolume.", false},
    {"texture_image_name", wvk::Variant::STRING, "", "",
     "Name of the texture to use. The file name in the KWFx file must be 'IsoVolTexture_<TextureName>.{raw|jpg}'.",
     false},
    {"texture_environment_mapping", wvk::Variant::BOOL, "false", "", "If true, environment texture mapping is used",
     false},
};

// Keys are compared letter by letter, so a set has to use the exact spelling "cometh_length";
// "comet_length" is reported as not existing. The number of pulses is a DOUBLE although it counts
// items, and an INT 5 is an illegal type. Some properties matter for certain styles only, such as
// the two ribbon sizes for "ribbons", but they are accepted with any style. An empty seed_points
// array passes, although the class text asks for at least one point.
constexpr KWFxPropertyDescriptor kParticleTraceGroupDescriptors[] = {
    {"visible", wvk::Variant::BOOL, "", "", "If true, the traces in the group are visible", false},
    {"vector_result_id", wvk::Variant::INT, "", "", "Result id of vector result to compute the particle trace on",
     false},
    {"map_scalar_result_id", wvk::Variant::INT, "", "", "Result id of scalar result to map onto the trace", false},
    {"seed_points", wvk::Variant::ARRAY, "", "", "Array of seed points defining the traces", false},
    {"visualization_style", wvk::Variant::STRING, "", "cylinders, spheres, ribbons, comets, lines",
     "Visualization style of the traces", false},
    {"single_color", wvk::Variant::COLOR3F, "", "", "Color of the particle traces if no scalar is shown", false},
    {"radius_scale_mode", wvk::Variant::STRING, "", "absolute, relative", "Scale mode for the radius of the trace",
     false},
    {"radius_scale_factor", wvk::Variant::DOUBLE, "", "", "Scale factor for the radius of the trace", false},
    {"point_sampling_num_pulses", wvk::Variant::DOUBLE, "", "", "Number of spheres or comets to draw", false},
    {"cometh_length", wvk::Variant::DOUBLE, "", "", "Length of the comet", false},
    {"ribbon_relative_width", wvk::Variant::DOUBLE, "", "", "Width of the ribbon relative to the current scaling",
     false},
    {"ribbon_relative_thickness", wvk::Variant::DOUBLE, "", "",
     "Thickness of the ribbon relative to the current scaling", false},
    {"arrow_length", wvk::Variant::DOUBLE, "", "", "Length of the arrow", false},
    {"id", wvk::Variant::INT, "", "", "Id of the particle trace group", false},
    {"show_fringes", wvk::Variant::BOOL, "", "", "If true, fringes result are shown on the trace(s)", false},
    {"description", wvk::Variant::STRING, "", "", "Description of the particle trace group", false},
    {"trace_forward", wvk::Variant::BOOL, "true", "", "Trace forward from the trace point", false},
    {"trace_backward", wvk::Variant::BOOL, "true", "", "Trace backward from the trace point", false},
    {"ignore_clipping", wvk::Variant::BOOL, "false", "", "If true, traces in the group will ignore clipping", false},
};

// Three planes with four coefficients each make 12 of the 14 rows; the other two are the number of
// passes and the reflective flag. Each coefficient is a key of its own, so a plane with only three
// of them still passes, and so does one whose A, B and C are all 0.0. They are DOUBLE throughout:
// a coefficient stored as INT 0 is reported. Code that builds a plane from these keys has to
// decide for itself what a missing coefficient means.
constexpr KWFxPropertyDescriptor kMirrorSettingsDescriptors[] = {
    {"num_mirror_passes", wvk::Variant::INT, "", "", "Number of rotational mirror passes", false},
    {"plane_first_a", wvk::Variant::DOUBLE, "", "", "First mirror plane. A in plane equation.", false},
    {"plane_first_b", wvk::Variant::DOUBLE, "", "", "First mirror plane. B in plane equation.", false},
    {"plane_first_c", wvk::Variant::DOUBLE, "", "", "First mirror plane. C in plane equation.", false},
    {"plane_first_d", wvk::Variant::DOUBLE, "", "", "First mirror plane. D in plane equation.", false},
    {"plane_second_a", wvk::Variant::DOUBLE, "", "", "Second mirror plane. A in plane equation.", false},
    {"plane_second_b", wvk::Variant::DOUBLE, "", "", "Second mirror plane. B in plane equation.", false},
    {"plane_second_c", wvk::Variant::DOUBLE, "", "", "Second mirror plane. C in plane equation.", false},
    {"plane_second_d", wvk::Variant::DOUBLE, "", "", "Second mirror plane. D in plane equation.", false},
    {"plane_master_a", wvk::Variant::DOUBLE, "", "", "Master mirror plane. A in plane equation.", false},
    {"plane_master_b", wvk::Variant::DOUBLE, "", "", "Master mirror plane. B in plane equation.", false},
    {"plane_master_c", wvk::Variant::DOUBLE, "", "", "Master mirror plane. C in plane equation.", false},
    {"plane_master_d", wvk::Variant::DOUBLE, "", "", "Master mirror plane. D in plane equation.", false},
    {"reflective", wvk::Variant::BOOL, "", "", "Reflective mirroring flag.", false},
};

// Speed and delays use different units and types: animation_fps is a DOUBLE in frames per second,
// while the delays are INT milliseconds. At 25.0 a frame lasts 40 ms, and a last frame delay of
// 1500 holds for one and a half seconds. The cutting plane animation moves by a distance between
// frames, so 21 frames at 0.5 cover 10 units. The plane to animate is given by index, which is not
// the "id" property of the cutting plane class.
constexpr KWFxPropertyDescriptor kViewerDescriptors[] = {
    {"animation_fps", wvk::Variant::DOUBLE, "", "", "Default animation speed in frames per second", false},
    {"animation_first_frame_delay", wvk::Variant::INT, "", "", "First frame delay in milliseconds", false},
    {"animation_last_frame_delay", wvk::Variant::INT, "", "", "Last frame delay in milliseconds", false},
    {"num_particle_trace_steps", wvk::Variant::INT, "", "", "Number of steps for particle trace animation", false},
    {"start_animation", wvk::Variant::BOOL, "", "",
     "Flag that controls if animations should be started when file is opened", false},
    {"halo_color", wvk::Variant::COLOR3F, "", "", "Color of halos in the view, e.g. to highlight parts", false},
    {"cutting_plane_anim_num_frames", wvk::Variant::INT, "", "", "Number of frames in cutting plane animation", false},
    {"cutting_plane_index_to_animate", wvk::Variant::INT, "", "", "Index of cutting plane to animate", false},
    {"cutting_plane_anim_per_frame_distance", wvk::Variant::DOUBLE, "", "", "Cutting plane distance between frames",
     false},
    {"view_title", wvk::Variant::STRING, "", "", "Custom description for view", false},
};

// No row here has a default or a legal list, so for this class validation comes down to known keys
// and matching types. Combinations that make no sense pass: a logarithmic axis whose range starts
// at 0.0, or a minimum above the maximum. The plot size is UINT, whereas border_width is FLOAT,
// unlike the UINT line widths of the color legend and the parts. The curves are not part of this
// set; they come in sets of the curve class that carry the same context_overlay_plot_id.
constexpr KWFxPropertyDescriptor kOverlayPlotDescriptors[] = {
    {"context_overlay_plot_id", wvk::Variant::INT, "", "", "Overlay plot id", false},
    {"plot_title", wvk::Variant::STRING, "", "", "Title of the plot to display", false},
    {"width", wvk::Variant::UINT, "", "", "Width of plot", false},
    {"height", wvk::Variant::UINT, "", "", "Height of plot", false},
    {"draw_background", wvk::Variant::BOOL, "", "", "Draw background", false},
    {"background_color", wvk::Variant::COLOR3F, "", "", "Background color", false},
    {"background_opacity", wvk::Variant::FLOAT, "", "", "Background opacity", false},
    {"draw_border", wvk::Variant::BOOL, "", "", "Draw border", false},
    {"border_color", wvk::Variant::COLOR3F, "", "", "Border color", false},
    {"border_width", wvk::Variant::FLOAT, "", "", "Border width", false},
    {"x_axis_title", wvk::Variant::STRING, "", "", "X axis title", false},
    {"y_axis_title", wvk::Variant::STRING, "", "", "Y axis title", false},
    {"x_axis_range_min", wvk::Variant::DOUBLE, "", "", "X axis minimum range", false},
    {"x_axis_range_max", wvk::Variant::DOUBLE, "", "", "X axis maximum range", false},
    {"y_axis_range_min", wvk::Variant::DOUBLE, "", "", "Y axis minimum range", false},
    {"y_axis_range_max", wvk::Variant::DOUBLE, "", "", "Y axis maximum range", false},
    {"draw_legend", wvk::Variant::BOOL, "", "", "Draw curve legend", false},
    {"text_color", wvk::Variant::COLOR3F, "", "", "Text color", false},
    {"axis_color", wvk::Variant::COLOR3F, "", "", "Axis color", false},
    {"draw_grid_lines", wvk::Variant::BOOL, "", "", "Draw grid lines", false},
    {"axis_grid_lines_color", wvk::Variant::COLOR3F, "", "", "Axis grid lines color", false},
    {"draw_marker_line", wvk::Variant::BOOL, "", "", "Draw marker line", false},
    {"marker_line_value", wvk::Variant::DOUBLE, "", "", "Marker line value", false},
    {"marker_line_color", wvk::Variant::COLOR3F, "", "", "Marker line color", false},
    {"logarithmic_scale_x", wvk::Variant::BOOL, "", "", "Use logarithmic scaling (X axis)", false},
    {"logarithmic_scale_y", wvk::Variant::BOOL, "", "", "Use logarithmic scaling (Y axis)", false},
};

// One set describes one curve, so a plot with two curves needs two of these sets with the same
// plot id. The three UINT indexes choose the data: plot_data_index 0 with variable indexes 0 for X
// and 3 for Y draws variable 3 against variable 0 of the first data entry. Whether the plot, the
// data or the variables exist is not checked, as validation sees neither the other sets nor the
// plot data.
constexpr KWFxPropertyDescriptor kOverlayPlotCurveDescriptors[] = {
    {"context_overlay_plot_id", wvk::Variant::INT, "", "", "Overlay plot id", false},
    {"plot_title", wvk::Variant::STRING, "", "", "Title of the plot to display", false},
    {"color", wvk::Variant::COLOR3F, "", "", "Curve color", false},
    {"plot_data_index", wvk::Variant::UINT, "", "", "Plot data index", false},
    {"plot_data_variable_index_x", wvk::Variant::UINT, "", "", "Plot data variable X index", false},
    {"plot_data_variable_index_y", wvk::Variant::UINT, "", "", "Plot data variable Y index", false},
};

// Has to follow the descriptor tables, since each entry takes its table by array reference. The
// row count comes from the array type, so a row added above needs no number changed. Names must
// stay unique, because the lookup stops at the first match. A new class also needs its name in the
// page order list of the schema code; otherwise it is validated but not documented. The order here
// does not affect the page. Descriptions may contain markup such as <br>, which works because they
// are written unescaped.
constexpr KWFxPropertyClass kClasses[] = {
    {"background",
     "Specification of the background color(s). Specify either single_background_color or both top_background_color "
     "and bottom_background_color.",
     kBackgroundDescriptors},
    {"overlay_image",
     "Specification of an overlay image (2D image shown somwhere fixed in the 3D view, e.g. a company logo). A "
     "property set can have many such groups.",
     kOverlayImageDescriptors},
    {"camera",
     "Spesification of the default camera configuration to use when the file is opened. Only one camera group is "
     "supported in one property set.",
     kCameraDescriptors},
    {"view_clipping_plane",
     "Spesification of clipping planes. Only one view clipping plane is supported in one property set.",
     kViewClippingPlaneDescriptors},
    {"state_selection",
     "Use this group to specify the animation setup of the file. For state/transient animations, specify an array of "
     "state ids. The order of the array will define the animation frames. For mode shape animation, specify the number "
     "of frames with the num_mode_shape_frames property.",
     kStateSelectionDescriptors},
    {"result_selection",
     "Specify which results (scalars, vectors, displacments, etc) to show on the model. Only one result_selection "
     "group is supported in one property set.",
     kResultSelectionDescriptors},
    {"set_selection", "Specify which sets are visible. Only one set group is supported in one property set.",
     kSetSelectionDescriptors},
    {"color_mapper_filled_contours_uniform",
     "This group defines a color mapper with filled contours with uniform (equal sized) levels. You specify which "
     "result the mapper should be used on with the context_result_id property. Number of levels is specified with the "
     "num_colors property, and the levels are evenly distributed between the range_min and range_max values. You can "
     "also use the color_scheme property to specify one of the built-in color mappings.",
     kColorMapperFilledContoursUniformDescriptors},
    {"color_mapper_filled_contours",
     "This group defines a color mapper with filled contours but with custom level spacing (e.g. non-uniform). You "
     "specify which result the mapper should be used on with the context_result_id property. The levels are configured "
     "with the level_values array specifying the minimum, maximum and level transition values and the level_colors "
     "specifying the color of each level. You can also use the color_scheme property to specify one of the built-in "
     "color mappings.",
     kColorMapperFilledContoursDescriptors},
    {"color_mapper_continuous",
     "This group defines a color mapper with continuous color scheme (gradient). You specify which result the mapper "
     "should be used on with the context_result_id property. The mapper is set up with a range_min, range_max range. "
     "The gradient could be described either by a specified color mapper or with a custom gradient specified with the "
     "colors_at_values property. ",
     kColorMapperContinuousDescriptors},
    {"overlay_color_legend",
     "Specification of the appearance of a color legend. The groups applies to color legend for the result specified "
     "in the context_result_id property.",
     kOverlayColorLegendDescriptors},
    {"scalar_settings",
     "Settings for the scalar result with the result id specified in the context_result_id property.\xC2\xA0"
     "This group is used to apply scalar filtering and control if the scalar should be node averaged or not.",
     kScalarSettingsDescriptors},
    {"vector_settings",
     "Settings for the vector result with the result id specified in the context_result_id property.",
     kVectorSettingsDescriptors},
    {"part_settings",
     "Visual settings for the part identified by the context_geometry_index and context_part_id properties.",
     kPartSettingsDescriptors},
    {"cutting_plane",
     "This group defines a cutting plane. You have to specify the point and normal properties. The "
     "map_scalar_result_id and map_vector_result_id properties specifies which results to show on the cutting plane. "
     "The property set can have many cutting plane groups.",
     kCuttingPlaneDescriptors},
    {"isosurface",
     "This group defines an isosurface. You have to specify the iso_scalar_result_id and the iso_value properties. The "
     "map_scalar_result_id and map_vector_result_id properties specifies which results to show on the isosurface. The "
     "property set can have many isosurface groups.",
     kIsosurfaceDescriptors},
    {"isovolume",
     "This group defines an isovolume. You have to specify the iso_scalar_result_id, min_iso_value and the "
     "max_iso_value properties. The map_scalar_result_id and map_vector_result_id properties specifies which results "
     "to show on the isovolume. The property set can have many isovolume groups.",
     kIsovolumeDescriptors},
    {"particle_trace_group",
     "This group defines a group of particle traces sharing the same settings. You have to specify at least one "
     "seed_points and the vector field to compute from in the vector_result_id property.<br>The property set can have "
     "many particle trace groups.",
     kParticleTraceGroupDescriptors},
    {"mirror_settings", "This groups specifies the mirror settings to use. Only one mirror group is supported.",
     kMirrorSettingsDescriptors},
    {"viewer", "This group contains default settings for the viewer loading the KWFx file.", kViewerDescriptors},
    {"overlay_plot",
     "Specification of an overlay plot (2D plot shown somwhere fixed in the 3D view). A property set can have many "
     "such groups.",
     kOverlayPlotDescriptors},
    {"overlay_plot_curve",
     "Specification of an overlay plot curve (2D plot shown somwhere fixed in the 3D view). A property set can have "
     "many such groups.",
     kOverlayPlotCurveDescriptors},
};

} // namespace

// Gives out a view and not a copy. The table and the texts it points to have static storage, so
// the class pointers that findClass returns and the descriptor ranges taken from them stay valid
// for the whole run and are owned by nobody. Since the data is constant, several threads may read
// it at once without a lock. The table itself is local to this translation unit, which makes this
// function the one way to it.
KWFxConstRange<KWFxPropertyClass> KWFxPropertySchema::classes() {
    // The array constructor deduces the length, 22 at present, from the type of kClasses, so the
    // view grows with the table.
    return KWFxConstRange<KWFxPropertyClass>(kClasses);
}
