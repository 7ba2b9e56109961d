// Databases and audio for the voice database and unit audio tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumi/audio.h"
#include "support/files.h"  // temp_dir
#include "test_signals.h"
#include "voxdb_writer.h"

namespace lumi_test {

// A writer with every section the loader needs (small placeholder blobs for
// sections 1, 5, 6 and the duration tree 8 to 10) and no diphones.
lumi_tools::VoxdbWriter complete_writer(int coding = 2, int sample_rate = 16000);

// Where register_voice looks for the database inside voxdir.
std::string voice_db_path(const std::string &voxdir);

// Writes the writer's file at path (creating directories); fails the test
// on error.
void write_db(const lumi_tools::VoxdbWriter &w, const std::string &path);
void write_bytes(const std::vector<uint8_t> &bytes, const std::string &path);

// All samples of a track, frame after frame.
std::vector<int16_t> track_samples(const track *t);

// Open descriptors of this process, and its mapped views of files in the
// test temp dirs.
int open_fd_count();
int mapping_count();

}  // namespace lumi_test
