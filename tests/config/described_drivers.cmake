# Drivers listed under chosen descriptions, beside the shared fixtures.
set(VELNO_DESCRIBED_DRIVER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/described_driver.c)
function(described_driver name)
    add_library(${name} MODULE ${VELNO_DESCRIBED_DRIVER_SOURCE})
    target_link_libraries(${name} PRIVATE velno)
    target_compile_definitions(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".drv"
        LIBRARY_OUTPUT_DIRECTORY ${VELNO_FIXTURE_DIR})
    add_dependencies(velno_fixtures ${name})
endfunction()

described_driver(described_alpha DESCRIPTION="alpha")
described_driver(described_beta DESCRIPTION="BETA")
described_driver(described_zeta DESCRIPTION="zeta scope")
described_driver(described_utf8 DESCRIPTION_UTF8)
described_driver(described_chinese DESCRIPTION_CHINESE)
described_driver(described_fixture_upper DESCRIPTION="FIXTURE TELESCOPE")
described_driver(described_nothing WRITE_NOTHING)
described_driver(described_unterminated UNTERMINATED)
described_driver(described_127 DESCRIPTION_127)
described_driver(described_overlong_200 OVERLONG=200)
described_driver(described_overlong_4096 OVERLONG=4096)
# Stops any program that lists it (its overrun hits the guard), so it is kept
# out of the fixture folder that other programs list whole.
described_driver(described_overlong_70000 OVERLONG=70000)
set_target_properties(described_overlong_70000 PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VELNO_FIXTURE_DIR}/stopping)
