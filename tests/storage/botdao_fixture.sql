-- Two companies with campaigns, messages, media and contacts in known states.
INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap, disparos_quebra,
                     disparos_tempo_quebra, disparos_tempo, diretorio_imagem) VALUES
  (7, 'Loja Sete', '12.345.678/0001-90', 'sete', md5('s3nha'), '(11) 98765-4321', 5, 2, 3, '/img/'),
  (8, 'Loja Oito', '98.765.432/0001-10', 'oito', md5('oito'), '21 3333-4444', 0, 0, 0, NULL);
INSERT INTO midia (codigo, url, arquivo) VALUES (1, 'https://cdn.example/a.jpg', 'a.jpg');
INSERT INTO whatsap_disparo (codigo, campanha, data, imagem, titulo, texto, status, empresa, lista) VALUES
  (10, 7, '2026-12-01', '1', 'Sete A', 'texto ç', 'A', 7, 'L1'),
  (11, 7, '2026-12-01', '99', 'Sete B', 'outro', 'A', 7, 'L1'),
  (20, 9, '2026-12-02', '', 'Nove A', 'nove', 'U', 7, 'L2'),
  (21, 9, '2026-12-02', '', 'Nove B', 'nove', 'X', 7, 'L2'),
  (30, 5, '2026-12-03', '', 'Oito', 'oito', 'E', 8, 'L3');
INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, ativo) VALUES
  (1, 'Ana', '(12) 93456-7890', '', 'S', 'S'),
  (2, 'Bia', '11 5555-0000', '', 'S', 'S'),
  (3, 'Caio', '11 5555-0001', '', 'N', 'S'),
  (4, 'Duda', '11 5555-0002', '', 'S', 'N'),
  (5, 'Enzo', '11 5555-0003', '', 'S', 'S');
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) VALUES
  (10, 1, 'N'), (11, 2, 'N'), (10, 3, 'N'), (11, 4, 'N'), (10, 5, 'S'), (11, 5, 'N');
