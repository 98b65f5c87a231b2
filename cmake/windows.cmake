# What a Windows build adds beyond the programs and their unit tests.
