// The message table that Event Viewer shows the events with (res/buttonlid-messages.mc), against
// the events' table (event_log.h): one message for each id, which shows the event's first line and
// then each field of the id's row, "name: %n", in the row's order, so that each string that the
// writer gives reads under its own name.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "event_log.h"
#include "fixtures.h"

namespace {

// What a message text file says of each message: its severity, its facility and its English text
// (the lines between "Language=English" and the line of a single period).
struct Message {
  std::string severity;
  std::string facility;
  std::string text;
  int count = 0;  // of messages with the id
};

std::map<unsigned, Message> MessagesOf(const std::string& source) {
  std::map<unsigned, Message> messages;
  std::istringstream lines(source);
  Message* message = nullptr;
  bool inText = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inText) {
      if (line == ".") {
        inText = false;
      } else {
        message->text += (message->text.empty() ? "" : "\n") + line;
      }
    } else if (line.rfind("MessageId=", 0) == 0) {
      message = &messages[static_cast<unsigned>(std::stoul(line.substr(10), nullptr, 0))];
      ++message->count;
    } else if (message != nullptr && line.rfind("Severity=", 0) == 0) {
      message->severity = line.substr(9);
    } else if (message != nullptr && line.rfind("Facility=", 0) == 0) {
      message->facility = line.substr(9);
    } else if (message != nullptr && line == "Language=English") {
      inText = true;
    }
  }
  return messages;
}

// The message that a row asks for: "%1", then "%n" and "name: %2" and so on, then "%0".
std::string MessageFor(const EventKind& kind) {
  std::string text = "%1";
  for (std::size_t at = 1; at < EventStringCount(kind.id); ++at) {
    text += "%n" + Narrow(kind.fields[at - 1]) + ": %" + std::to_string(at + 1);
  }
  return text + "%0";
}

TEST(Messages, EachIdShowsItsFieldsInTheOrderOfItsRow) {
  const std::string path = BUTTONLID_MESSAGES_MC;
  if (path.empty()) GTEST_SKIP() << "the sources are on the build machine, not under Wine";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  // Facility 0, and severity Success: the ids are the ids that ReportEventW is given.
  EXPECT_NE(source.find("\nFacilityNames=(Buttonlid=0x0)\n"), std::string::npos);
  std::map<unsigned, Message> messages = MessagesOf(source);
  std::set<unsigned> rows;
  for (const EventKind& kind : kEventKinds) {
    const Row row("event " + std::to_string(kind.id));
    rows.insert(kind.id);
    const Message& message = messages[kind.id];
    EXPECT_EQ(message.count, 1) << "messages with the id";
    EXPECT_EQ(message.severity, "Success");
    EXPECT_EQ(message.facility, "Buttonlid");
    // Its inserts, one for each string of the event, under the names of the row.
    EXPECT_EQ(message.text, MessageFor(kind));
  }
  for (const auto& [id, message] : messages) {
    EXPECT_EQ(rows.count(id), 1u) << "message " << id << " has no row in the events' table";
  }
}

}  // namespace
