# Cloud access against the loopback cloud (tools/fakecloud), over HTTPS with a test authority.
vorn_add_test(tst_cloud_auth SOURCES cloud/tst_cloud_auth.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration)
# The loopback cloud itself: its program, run states, failure switches; the test-cloud setting.
vorn_add_test(tst_fakecloud SOURCES cloud/tst_fakecloud.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration)
add_dependencies(tst_fakecloud vornia-fakecloud)
# The cloud service: sign-in states, renewal, network, API access, the project's cloud lists.
vorn_add_test(tst_cloud_service SOURCES cloud/tst_cloud_service.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration)
# Video uploads to the loopback cloud.
vorn_add_test(tst_video_uploads SOURCES cloud/tst_video_uploads.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration)
