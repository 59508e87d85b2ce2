/*
 * Entry point that hands argc and argv to RunNotice and returns its status.
 */
#include "notice/notice_app.h"

int main(int argc, char** argv) { return orufax::notice::RunNotice(argc, argv); }
