-- Campaign 9 of the demo company: three message rows, the middle one without links; links of
-- every outcome, one to a contact that is gone, texts a CSV must quote or defuse. Another
-- company has a row in a campaign 9 of its own.
INSERT INTO whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa) VALUES
  (90, 9, '', 'Um', 'Texto', 'E', 1), (91, 9, '', 'Dois', 'Texto', 'A', 1),
  (92, 9, '', 'Três', 'Texto', 'A', 1), (93, 9, '', 'Da outra', 'Texto', 'A', 2);
INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, ativo) VALUES
  (1, 'Ana', '11 5555-0001', '5511555550001', 'S', 'S'),
  (2, 'Silva, "Zé"', '11 5555-0002', NULL, 'S', 'N'),
  (3, '=SOMA(1;2)', '11 5555-0003', NULL, 'S', 'S'),
  (4, 'Linha\nquebrada', '+55 11 5555-0004', NULL, 'S', 'S'),
  (5, 'Ponto; e vírgula', '-11', NULL, 'S', 'S'),
  (6, 'Conceição', '11 5555-0006', NULL, 'S', 'S');
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado, data, hora) VALUES
  (90, 1, 'S', '2026-12-01', '09:00:00'), (90, 2, 'C', '2026-12-01', '09:01:02'),
  (90, 3, 'N', NULL, NULL), (90, 4, NULL, NULL, NULL), (90, 7, 'N', NULL, NULL),
  (92, 1, 'C', '2026-12-02', '10:00:00'), (92, 5, 'S', '2026-12-02', '10:00:30'),
  (92, 6, 'N', NULL, NULL), (93, 1, 'S', '2026-12-03', '11:00:00');
