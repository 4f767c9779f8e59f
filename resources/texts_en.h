#pragma once
// The built-in English text table: the bytes of resources/texts_en.txt,
// embedded at build time (see gen_texts.cmake) and parsed by the text table.

#include <cstddef>

extern const char kBuiltInTextsSource[];
extern const std::size_t kBuiltInTextsSize;
