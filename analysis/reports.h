// The two reports on the chosen line, written into the report panel.
#pragma once

void FindLongestWord();
void FindLongestSentence();
