# The floor of this benchmark draws with QPainter directly, so it links Qt itself.
tolmo_bench(display DEPS display foundation platform LIBS Qt6::Gui)
