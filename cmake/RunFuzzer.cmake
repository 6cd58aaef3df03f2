# Runs one libFuzzer target for a bounded time over a fresh copy of its seeds (or only over the
# seeds, each once, with SEEDS_ONLY).
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
if(SEEDS AND EXISTS ${SEEDS})
    file(GLOB seed_files ${SEEDS}/*)
    file(COPY ${seed_files} DESTINATION ${CORPUS})
endif()
if(SEEDS_ONLY)
    set(how -runs=0)
else()
    set(how -max_total_time=${SECONDS})
endif()
execute_process(
    COMMAND ${FUZZER} ${how} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${CORPUS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed with ${result}")
endif()
