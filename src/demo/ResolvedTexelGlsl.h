#pragma once

// GLSL shared by the passes that read a multisampled scene's samples instead
// of its resolve into "vg_color" (the composition, the glow's first pass):
//
//   vec4 resolved_texel(sampler2DMS tex, ivec2 texel, int samples)
//
// The mean of the texel's `samples` samples stored to 8 bits as the driver's
// resolve stores it: summed in order, scaled by 1 / samples, and rounded to
// the nearest level, ties to even, by adding 2^15 to the value times
// 255/256, which leaves the level in the lowest 8 bits of the mantissa (not
// fused, hence precise). `samples` is a constant at every call, so that the
// inlined loop unrolls. A macro of string literals, so that a shader that
// holds it stays one constant string.
#define TYX_GLSL_RESOLVED_TEXEL                                                                                        \
    "vec4 resolved_texel(sampler2DMS tex, ivec2 texel, int samples)\n"                                                 \
    "{\n"                                                                                                              \
    "    precise vec4 sum = texelFetch(tex, texel, 0);\n"                                                              \
    "    for (int i = 1; i < samples; ++i)\n"                                                                          \
    "        sum += texelFetch(tex, texel, i);\n"                                                                      \
    "    precise vec4 mean = sum * (1.0 / float(samples));\n"                                                          \
    "    precise vec4 biased = mean * (255.0 / 256.0) + vec4(32768.0);\n"                                              \
    "    precise vec4 level = (biased - vec4(32768.0)) * 256.0;\n"                                                     \
    "    return level * (1.0 / 255.0);\n"                                                                              \
    "}\n"
