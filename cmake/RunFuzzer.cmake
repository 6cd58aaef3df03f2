# Runs one libFuzzer target for a bounded time over a fresh copy of its seeds.
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
if(SEEDS AND EXISTS ${SEEDS})
    file(GLOB seed_files ${SEEDS}/*)
    file(COPY ${seed_files} DESTINATION ${CORPUS})
endif()
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${CORPUS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed with ${result}")
endif()
