# The engine's own content (Content/): boot script, agent classes and their data files. The
# build stages it into the runtime tree beside the program (build/<kind>/Engine) with the same
# step the run command uses for a user's folder: scripts and class files enciphered with the
# build's key pair, every other file copied, files no longer in Content/ removed. The private
# key the program reads them with goes beside it.
get_property(key_file GLOBAL PROPERTY WENDAX_KEY_FILE)
get_property(public_key_file GLOBAL PROPERTY WENDAX_PUBLIC_KEY_FILE)
set(runtime_dir ${CMAKE_BINARY_DIR}/Engine)
set_property(GLOBAL PROPERTY WENDAX_RUNTIME_DIR ${runtime_dir})

# Runs on every build: the step itself leaves unchanged files alone, and only a run notices a
# file that was removed from Content/.
add_custom_target(wendax_content ALL
    COMMAND $<TARGET_FILE:wendax-keytool> stage --key ${public_key_file}
        ${PROJECT_SOURCE_DIR}/Content ${runtime_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${key_file} ${runtime_dir}/yt.eoo
    COMMENT "Staging Content/ beside the program"
    VERBATIM)
add_dependencies(wendax_content wendax_keys)
add_dependencies(WendaxEngine wendax_content)
