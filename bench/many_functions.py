#!/usr/bin/env python3
"""Writes the source of the many-functions program's work: COUNT small
functions in one file, each kept out of line and adding its own constant,
so that no two are folded into one, and a table of them all.

    bench/many_functions.py <output file> [count]
"""

import sys

output = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20_000
parts = ["// Written by bench/many_functions.py; do not edit.\n#include <cstdint>\n\n"]
for i in range(count):
    parts.append(f"[[gnu::noinline]] uint64_t manyFunction{i}(uint64_t x, int n) {{\n"
                 f"  for (int i = 0; i < n; ++i) x = x * 6364136223846793005u + {2 * i + 1}u;\n"
                 "  return x;\n}\n")
parts.append(f"\nextern const int kManyFunctionCount = {count};\n"
             "extern uint64_t (*const kManyFunctions[])(uint64_t, int);\n"
             "uint64_t (*const kManyFunctions[])(uint64_t, int) = {\n")
parts += [f"    manyFunction{i},\n" for i in range(count)]
parts.append("};\n")
with open(output, "w") as f:
    f.write("".join(parts))
