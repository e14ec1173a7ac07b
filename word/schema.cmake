# The keyword schema. Kept in its own target until the word library exists;
# fold schema.cc into lexora_library(word ...) then.
lexora_library(schema SRCS ${CMAKE_CURRENT_LIST_DIR}/schema.cc)
