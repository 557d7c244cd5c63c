
TEST(PortProxy, ForwardingGoesOnWhenNobodyTakesTheCapture) {
  // 2 MiB from the application while the capture is not read: all of it reaches the device,
  // and the capture keeps what fits, then says that it lost some with the overflow word.
  constexpr size_t kBytes = 2 << 20;
  TPtyPair device;
  const std::string link = ::testing::TempDir() + "/sentrova-proxy-flood-" + std::to_string(getpid());
  TPortBox box("proxy:" + device.Slave + ",link=" + link);
  ASSERT_EQ(box.Connect(), 0) << box.Device->LastErrorText();
  ASSERT_EQ(box.Start(), 0);
  const int app = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(app, 0);
  std::string data(kBytes, '\0');
  std::mt19937 random(3);
  for (char& c : data) c = static_cast<char>('A' + random() % 26);
  std::thread writer([&] {
    for (size_t at = 0; at < kBytes;) {
      const ssize_t n = ::write(app, data.data() + at, std::min<size_t>(65536, kBytes - at));
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  });
  std::string arrived;
  std::vector<char> buf(65536);
  while (arrived.size() < kBytes) {
    const ssize_t n = ::read(device.Master, buf.data(), buf.size());
    if (n <= 0) break;
    arrived.append(buf.data(), static_cast<size_t>(n));
  }
  writer.join();
  ::close(app);
  EXPECT_TRUE(arrived == data) << arrived.size() << " of " << kBytes << " bytes reached the device";
  ASSERT_TRUE(box.ReadUntil([](const TStreamSummary& s) { return s.Overflows > 0 && !s.Data[0].empty(); }));
  const TStreamSummary s = box.Summary();
  EXPECT_LT(s.Data[0].size(), kBytes);
  EXPECT_EQ(Text(s.Data[0]), data.substr(0, s.Data[0].size())) << "what was kept comes first, in order";
}
