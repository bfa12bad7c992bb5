#pragma once

namespace vantorel::widgets {

// Maps linear progress 0..1 to eased progress.
using Easing = float (*)(float);

// Cubic Bézier timing curves through (0, 0) and (1, 1), evaluated in 32-bit floats: 0 at and below
// 0, 1 at and above 1. `ease_emphasized` has the control points (0.2, 0) and (0, 1): quick start,
// long settle. `ease_standard` has (0.33, 0) and (0.67, 1): symmetric.
float ease_emphasized(float x);
float ease_standard(float x);

}  // namespace vantorel::widgets
